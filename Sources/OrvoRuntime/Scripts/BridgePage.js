// The page's stand-in for `window.webkit.messageHandlers.<name>.postMessage` (page world,
// top frame, document start): it sends request events to the forwarder and settles its
// promises from the reply events.
//
// The runtime calls this function with one JSON object, as BridgeForwarder.js.
(function (config) {
"use strict";
const NAME = config.name;
const REQUEST = config.request;
const REPLY = config.reply;
const KEY = config.keyProperty;
const WAIT = config.wait;
if (window !== window.top) return;
const parse = JSON.parse, stringify = JSON.stringify;
const pending = new Map();
let next = 0;
document.addEventListener(REPLY, (event) => {
  let answer;
  try { answer = parse(event.detail); } catch (e) { return; }
  if (!answer || typeof answer !== "object") return;
  const entry = pending.get(answer.id);
  if (!entry) return;
  pending.delete(answer.id);
  if (typeof answer.error === "string") { entry.reject(new Error(answer.error)); return; }
  let value;
  try { value = parse(answer.value); } catch (e) { value = null; }
  entry.resolve(value);
});
const handler = Object.freeze({
  postMessage(body) {
    let text = stringify(body);
    if (text === undefined) text = "null";
    return new Promise((resolve, reject) => {
      const id = ++next;
      pending.set(id, { resolve, reject });
      document.dispatchEvent(new CustomEvent(REQUEST, { detail: stringify({ id, body: text }) }));
    });
  }
});
const webkit = (window.webkit && typeof window.webkit === "object") ? window.webkit : {};
const handlers = (webkit.messageHandlers && typeof webkit.messageHandlers === "object") ? webkit.messageHandlers : {};
handlers[NAME] = handler;
webkit.messageHandlers = handlers;
window.webkit = webkit;
})
