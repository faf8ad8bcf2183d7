// The page API, injected at the start of every document of the main frame. It defines
// `window.orvo`, replaces `Notification`, adds `navigator.setAppBadge` and
// `navigator.clearAppBadge`, keeps the window-inset CSS variables on the root element,
// reports the page's background colour, and takes the runtime's events through
// `window.__orvo.dispatch(type, payload)`. Every call goes to the message handler "orvo"
// as {method, params} and settles with its reply.
//
// The runtime calls this function with one JSON object:
//   {"grants": [capability, ...], "insets": {"titleBarHeight": n, "controlsWidth": n},
//    "permission": "default" | "granted" | "denied"}
(function (config) {
"use strict";
if (window.__orvo) return;
const grants = config.grants;
let insets = { titleBarHeight: config.insets.titleBarHeight, controlsWidth: config.insets.controlsWidth };
let permission = config.permission;

// ---- calls to the runtime ----
// The runtime's message handler as the page sees it at the call, or null when the page
// has hidden or replaced it.
const handlerOf = () => {
  const webkit = window.webkit;
  const handlers = webkit && webkit.messageHandlers;
  const handler = handlers && handlers.orvo;
  return handler && typeof handler.postMessage === "function" ? handler : null;
};
// Taken before the page's own scripts run.
const bridge = handlerOf();
const call = (method, params) => {
  const handler = bridge || handlerOf();
  if (!handler) return Promise.reject(new Error("the app bridge is not available"));
  try {
    return Promise.resolve(handler.postMessage({ method: method, params: params === undefined ? {} : params }));
  } catch (error) {
    return Promise.reject(error);
  }
};
const ignore = () => {};
const defineOn = (target, name, value) => {
  try {
    Object.defineProperty(target, name, { value: value, writable: true, configurable: true });
  } catch (error) {}
};

// ---- notifications ----
let seq = 0;
const live = new Map();
const fire = (target, type) => {
  const event = new Event(type);
  target.dispatchEvent(event);
  const handler = target["on" + type];
  if (typeof handler === "function") handler.call(target, event);
};
const textOf = (value) => (value === undefined || value === null ? "" : String(value));
class OrvoNotification extends EventTarget {
  #id;
  constructor(title, options) {
    super();
    const given = options !== null && typeof options === "object" ? options : {};
    this.title = String(title);
    this.body = textOf(given.body);
    this.tag = textOf(given.tag);
    this.data = given.data === undefined ? null : given.data;
    this.onclick = null;
    this.onclose = null;
    this.onshow = null;
    this.onerror = null;
    this.#id = this.tag !== "" ? this.tag : "n" + Date.now() + "-" + ++seq;
    live.set(this.#id, this);
    call("notify.show", { id: this.#id, title: this.title, body: this.body }).then(
      () => fire(this, "show"),
      () => fire(this, "error"));
  }
  close() {
    call("notify.close", { id: this.#id }).catch(ignore);
    live.delete(this.#id);
    fire(this, "close");
  }
  static get permission() { return permission; }
  static get maxActions() { return 0; }
  static requestPermission(callback) {
    return call("notify.request", {}).then((state) => {
      permission = state;
      if (typeof callback === "function") callback(state);
      return state;
    });
  }
}
defineOn(window, "Notification", OrvoNotification);
if (typeof window.ServiceWorkerRegistration === "function" && window.ServiceWorkerRegistration.prototype) {
  defineOn(window.ServiceWorkerRegistration.prototype, "showNotification", function showNotification(title, options) {
    new OrvoNotification(title, options);
    return Promise.resolve();
  });
}

// ---- badge ----
defineOn(navigator, "setAppBadge", function setAppBadge(count) {
  return call("badge.set", { count: count === undefined ? null : Number(count) });
});
defineOn(navigator, "clearAppBadge", function clearAppBadge() {
  return call("badge.set", { count: 0 });
});

// ---- window insets ----
const paint = () => {
  const root = document.documentElement;
  if (!root) return;
  root.style.setProperty("--orvo-titlebar-height", insets.titleBarHeight + "px");
  root.style.setProperty("--orvo-window-controls-width", insets.controlsWidth + "px");
};
paint();
document.addEventListener("DOMContentLoaded", paint);

// ---- the page's ground colour ----
let canvas = null;
// Computed colours come as "rgb(r, g, b)" or "rgba(r, g, b, a)": they are read as a
// canvas would write them, without one (a canvas costs the page a drawing context).
// Any other text goes through a canvas.
const rgb = /^rgba?\((\d{1,3}), (\d{1,3}), (\d{1,3})(?:, ([0-9.]+))?\)$/;
const hexByte = (text) => Number(text).toString(16).padStart(2, "0");
const normalise = (colour) => {
  const parts = rgb.exec(colour);
  if (parts && [1, 2, 3].every((i) => Number(parts[i]) <= 255)) {
    if (parts[4] !== undefined && !(Number(parts[4]) >= 1)) return "";
    return "#" + hexByte(parts[1]) + hexByte(parts[2]) + hexByte(parts[3]);
  }
  try {
    if (!canvas) canvas = document.createElement("canvas").getContext("2d");
    if (!canvas) return "";
    canvas.fillStyle = "#000";
    canvas.fillStyle = colour;
    const value = String(canvas.fillStyle);
    return /^#[0-9a-f]{6}$/i.test(value) ? value : "";
  } catch (error) {
    return "";
  }
};
let override = "";
let reported = "";
const groundOf = (element) => (element ? normalise(getComputedStyle(element).backgroundColor) : "");
const pageGround = () => groundOf(document.body) || groundOf(document.documentElement);
const send = (colour) => { call("window.background", { color: colour }).catch(ignore); };
const report = () => {
  const colour = override || pageGround();
  if (!colour || colour === reported) return;
  reported = colour;
  send(colour);
};
const setBackgroundColor = (colour) => {
  override = colour === undefined || colour === null ? "" : normalise(colour);
  if (!override) {
    report();
    return;
  }
  reported = override;
  send(override);
};
const watchGround = () => {
  report();
  const observer = new MutationObserver(report);
  if (document.documentElement) observer.observe(document.documentElement, { attributes: true });
  if (document.body) observer.observe(document.body, { attributes: true });
  const dark = typeof window.matchMedia === "function" ? window.matchMedia("(prefers-color-scheme: dark)") : null;
  if (dark) {
    const later = () => setTimeout(report, 0);
    if (typeof dark.addEventListener === "function") dark.addEventListener("change", later);
    else if (typeof dark.addListener === "function") dark.addListener(later);
  }
  window.addEventListener("load", report);
  setInterval(() => { if (!document.hidden) report(); }, 2000);
};
if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", watchGround, { once: true });
else watchGround();

// ---- events from the runtime ----
const commandHandlers = new Map();
const shortcutHandlers = new Map();
const queuedCommands = [];
let traySelect = null;
const dispatch = (type, payload) => {
  const given = payload !== null && typeof payload === "object" ? payload : {};
  switch (type) {
    case "notificationclick": {
      const notification = live.get(given.id);
      if (notification) fire(notification, "click");
      break;
    }
    case "command": {
      const handler = commandHandlers.get(given.id);
      if (handler) handler(given);
      else queuedCommands.push(given);
      break;
    }
    case "shortcut": {
      const handler = shortcutHandlers.get(given.keys);
      if (handler) handler();
      break;
    }
    case "tray":
      if (traySelect) traySelect(given.id);
      break;
    case "window": {
      const titleBarHeight = given.titleBarHeight;
      const controlsWidth = given.controlsWidth;
      if (titleBarHeight === insets.titleBarHeight && controlsWidth === insets.controlsWidth) break;
      insets = { titleBarHeight: titleBarHeight, controlsWidth: controlsWidth };
      paint();
      window.dispatchEvent(new Event("orvowindowchange"));
      break;
    }
  }
};

// ---- the page API ----
const orvo = Object.freeze({
  version: 1,
  capabilities: Object.freeze(grants.slice()),
  tray: Object.freeze({
    set: (spec) => call("tray.set", spec || {}),
    clear: () => call("tray.set", { clear: true }),
    onSelect: (handler) => { traySelect = typeof handler === "function" ? handler : null; },
  }),
  shortcut: Object.freeze({
    register: (keys, handler) => call("shortcut.register", { keys: keys }).then((value) => {
      if (typeof handler === "function") shortcutHandlers.set(keys, handler);
      return value;
    }),
    unregister: (keys) => {
      shortcutHandlers.delete(keys);
      return call("shortcut.unregister", { keys: keys });
    },
  }),
  window: Object.freeze({
    get titleBarHeight() { return insets.titleBarHeight; },
    get controlsWidth() { return insets.controlsWidth; },
    setBackgroundColor: setBackgroundColor,
  }),
  auth: Object.freeze({
    start: (address) => {
      let url;
      try { url = new URL(String(address), location.href).href; } catch (error) { return Promise.reject(error); }
      return call("auth.start", { url: url });
    },
  }),
  commands: Object.freeze({
    on: (id, handler) => {
      if (typeof handler !== "function") return;
      commandHandlers.set(id, handler);
      for (let i = queuedCommands.length - 1; i >= 0; i--) {
        if (queuedCommands[i].id !== id) continue;
        const command = queuedCommands.splice(i, 1)[0];
        handler(command);
      }
    },
  }),
});
Object.defineProperty(window, "orvo", { value: orvo, writable: false, enumerable: true, configurable: true });
Object.defineProperty(window, "__orvo", { value: Object.freeze({ dispatch: dispatch }) });
})
