// The bridge's forwarder, in the script world that holds the message handler (top frame,
// document start). It listens for the page's request events on the document, posts them
// on to the handler with the frame's address and the document's key, and answers with
// reply events. The key arrives once, from the view, through a property no page script
// can read; early messages wait for it a few seconds.
//
// Requests and replies cross between the worlds as plain texts: "<id>:<body>", and
// "<id>:v<value>" or "<id>:e<error message>", the body and the value being JSON. A text
// crosses as it is, where an object would be copied. What the handler gets is one text
// too, "<key>\n<address>\n<body>" (the key empty until it has come).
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
const reply = (answer) => { document.dispatchEvent(new CustomEvent(REPLY, { detail: answer })); };
const forward = (id, body) => {
  handler.postMessage((key === null ? "" : key) + "\n" + location.href + "\n" + body).then(
    (value) => reply(id + ":v" + (typeof value === "string" ? value : "null")),
    (error) => reply(id + ":e" + (error && typeof error.message === "string" ? error.message : String(error))));
};
document.addEventListener(REQUEST, (event) => {
  const detail = event.detail;
  if (typeof detail !== "string") return;
  const colon = detail.indexOf(":");
  if (colon < 1) return;
  const id = detail.slice(0, colon), body = detail.slice(colon + 1);
  if (key !== null) return forward(id, body);
  // Early messages wait for the key; without one in time they go without it.
  waiting.push(() => forward(id, body));
  if (waiting.length === 1) setTimeout(flush, WAIT);
});
})
