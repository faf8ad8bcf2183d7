// The page's stand-in for `window.webkit.messageHandlers.<name>.postMessage` (page world,
// top frame, document start): it sends request events to the forwarder and settles its
// promises from the reply events (their texts as BridgeForwarder.js describes them).
//
// The runtime calls this function with one JSON object, as BridgeForwarder.js.
(function (config) {
"use strict";
const NAME = config.name;
const REQUEST = config.request;
const REPLY = config.reply;
if (window !== window.top) return;
const parse = JSON.parse, stringify = JSON.stringify;
const pending = new Map();
let next = 0;
document.addEventListener(REPLY, (event) => {
  const answer = event.detail;
  if (typeof answer !== "string") return;
  const colon = answer.indexOf(":");
  const kind = answer[colon + 1];
  if (colon < 1 || (kind !== "v" && kind !== "e")) return;
  const id = Number(answer.slice(0, colon));
  const entry = pending.get(id);
  if (!entry) return;
  pending.delete(id);
  const text = answer.slice(colon + 2);
  if (kind === "e") { entry.reject(new Error(text)); return; }
  let value;
  try { value = parse(text); } catch (e) { value = null; }
  entry.resolve(value);
});
const handler = Object.freeze({
  postMessage(body) {
    let text = stringify(body);
    if (text === undefined) text = "null";
    return new Promise((resolve, reject) => {
      const id = ++next;
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent(REQUEST, { detail: id + ":" + text }));
    });
  }
});
const webkit = (window.webkit && typeof window.webkit === "object") ? window.webkit : {};
const handlers = (webkit.messageHandlers && typeof webkit.messageHandlers === "object") ? webkit.messageHandlers : {};
handlers[NAME] = handler;
webkit.messageHandlers = handlers;
window.webkit = webkit;
})
