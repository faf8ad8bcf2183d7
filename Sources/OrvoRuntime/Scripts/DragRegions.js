// Turns a page's declared drag regions into window moves, for apps whose title bar is
// hidden. A page marks regions with the CSS property "app-region" (or
// "-webkit-app-region") set to "drag" or "no-drag", in its style sheets or inline styles,
// with the attribute "data-app-region", or with the inherited custom property
// "--app-region". A primary-button press in a "drag" region (outside controls) asks the
// runtime to move the window ("window.drag"), a double click to act as a title-bar double
// click ("window.titleBarDoubleClick"). Runs once per document and sets `window.__orvoDrag`
// (its one member `region(element)` gives "drag", "no-drag" or null); it stands on its
// own, so it can be evaluated in a document that is already showing.
(() => {
"use strict";
if (window.__orvoDrag) return;

// The runtime's message handler as the page sees it at the call, or null when the page
// has hidden or replaced it.
const handlerOf = () => {
  const webkit = window.webkit;
  const handlers = webkit && webkit.messageHandlers;
  const handler = handlers && handlers.orvo;
  return handler && typeof handler.postMessage === "function" ? handler : null;
};
const bridge = handlerOf();
const post = (method) => {
  try {
    const handler = bridge || handlerOf();
    if (handler) Promise.resolve(handler.postMessage({ method: method, params: {} })).catch(() => {});
  } catch (error) {}
};

const DECLARATION = /(?:^|[;\s])(?:-webkit-)?app-region\s*:\s*(no-drag|drag)/i;
const COMMENTS = /\/\*[\s\S]*?\*\//g;
const BLOCK = /([^{}]+)\{([^{}]*)\}/g;
const CONTROLS = 'input, textarea, select, button, a[href], summary, [contenteditable=""], ' +
  '[contenteditable="true" i], [role="button"], video[controls], audio[controls]';

// Rules of the page's style sheets that declare a region, in the order they were read.
const rules = [];
const read = new WeakSet();
const probe = document.createDocumentFragment();
const accepted = (selector) => {
  try { probe.querySelector(selector); return true; } catch (error) { return false; }
};
const readSheet = (text) => {
  const source = String(text).replace(COMMENTS, "");
  BLOCK.lastIndex = 0;
  for (let block; (block = BLOCK.exec(source)) !== null;) {
    const found = DECLARATION.exec(block[2]);
    if (!found) continue;
    const selector = block[1].trim();
    if (!selector || selector.startsWith("@") || !accepted(selector)) continue;
    rules.push({ selector: selector, value: found[1].toLowerCase() });
  }
};
const scan = () => {
  let sheets;
  try { sheets = document.querySelectorAll('style, link[rel~="stylesheet" i][href]'); } catch (error) { return; }
  for (const sheet of sheets) {
    if (read.has(sheet)) continue;
    read.add(sheet);
    if (sheet.localName === "style") {
      readSheet(sheet.textContent || "");
    } else if (sheet.href) {
      fetch(sheet.href)
        .then((answer) => (answer.ok ? answer.text() : ""))
        .then(readSheet, () => {});
    }
  }
};

const REGIONS = ["drag", "no-drag"];
const ownValue = (element) => {
  const attribute = element.getAttribute("data-app-region");
  if (attribute !== null) {
    const value = attribute.trim().toLowerCase();
    if (REGIONS.includes(value)) return value;
  }
  const style = element.getAttribute("style");
  if (style) {
    const found = DECLARATION.exec(style);
    if (found) return found[1].toLowerCase();
  }
  for (let i = rules.length - 1; i >= 0; i--) {
    try { if (element.matches(rules[i].selector)) return rules[i].value; } catch (error) {}
  }
  return null;
};
const region = (element) => {
  if (!(element instanceof Element)) return null;
  for (let node = element; node; node = node.parentElement) {
    const value = ownValue(node);
    if (value) return value;
  }
  const inherited = getComputedStyle(element).getPropertyValue("--app-region").trim();
  return REGIONS.includes(inherited) ? inherited : null;
};

scan();
document.addEventListener("DOMContentLoaded", scan);
new MutationObserver((changes) => {
  for (const change of changes) {
    if (change.addedNodes.length || change.removedNodes.length) { scan(); return; }
  }
}).observe(document, { childList: true, subtree: true });

window.addEventListener("mousedown", (event) => {
  if (event.button !== 0 || event.ctrlKey) return;
  const target = event.target;
  if (!(target instanceof Element)) return;
  const control = target.closest(CONTROLS);
  if (control && ownValue(control) !== "drag") return;
  if (region(target) !== "drag") return;
  event.preventDefault();
  post(event.detail === 2 ? "window.titleBarDoubleClick" : "window.drag");
}, true);

Object.defineProperty(window, "__orvoDrag", { value: Object.freeze({ region: region }) });
})();
