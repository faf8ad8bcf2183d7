// The bridge's forwarder, in the script world that holds the message handler (top frame,
// document start). It listens for the page's request events on the document, posts them
// on to the handler with the frame's address and the document's key, and answers with
// reply events. The key arrives once, from the view, through a property no page script
// can read; early messages wait for it a few seconds.
//
// The runtime calls this function with one JSON object:
//   {"name": handler, "request": event type, "reply": event type, "keyProperty": name,
//    "wait": milliseconds}
(function (config) {
"use strict";
const NAME = config.name;
const REQUEST = config.request;
const REPLY = config.reply;
const KEY = config.keyProperty;
const WAIT = config.wait;
if (window !== window.top) return;
const handlers = window.webkit && window.webkit.messageHandlers;
const handler = handlers && handlers[NAME];
if (!handler) return;
// The document's key: set once, by the view, never readable here by anyone else.
let key = null;
const waiting = [];
const flush = () => { for (const send of waiting.splice(0)) send(); };
const early = window[KEY];
const accept = (value) => {
  if (key !== null || typeof value !== "string") return;
  key = value;
  flush();
};
Object.defineProperty(window, KEY, { set: accept, get: () => undefined, configurable: false });
accept(early);
const reply = (id, answer) => {
  answer.id = id;
  document.dispatchEvent(new CustomEvent(REPLY, { detail: JSON.stringify(answer) }));
};
const forward = (id, body) => {
  handler.postMessage({ url: String(location.href), body, key }).then(
    (value) => reply(id, { value: typeof value === "string" ? value : "null" }),
    (error) => reply(id, { error: error && typeof error.message === "string" ? error.message : String(error) }));
};
document.addEventListener(REQUEST, (event) => {
  const detail = event.detail;
  if (typeof detail !== "string") return;
  let request;
  try { request = JSON.parse(detail); } catch (e) { return; }
  if (!request || typeof request.id !== "number" || typeof request.body !== "string") return;
  const id = request.id, body = request.body;
  if (key !== null) return forward(id, body);
  // Early messages wait for the key; without one in time they go without it.
  waiting.push(() => forward(id, body));
  if (waiting.length === 1) setTimeout(flush, WAIT);
});
})
