// Injected at document start into the top frame of the app's own pages.
// __QB_ORIGINS__, __QB_NONCE__ and __QB_LABEL__ are replaced (as JSON literals) by the host.
(() => {
  "use strict";
  if (window.__QB_HOST__) return;
  if (!__QB_ORIGINS__.includes(location.protocol + "//" + location.host)) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.qbIpc;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const NONCE = __QB_NONCE__;
  const LABEL = __QB_LABEL__;
  const callbacks = new Map();

  const newId = () => {
    const buf = new Uint32Array(1);
    let id = 0;
    while (id === 0 || callbacks.has(id)) {
      crypto.getRandomValues(buf);
      id = buf[0];
    }
    return id;
  };

  const transformCallback = (fn, once = false) => {
    const id = newId();
    callbacks.set(id, { fn, once: !!once });
    return id;
  };

  const unregisterCallback = (id) => {
    callbacks.delete(id);
  };

  const dispatch = (id, text) => {
    const cb = callbacks.get(id);
    if (!cb) return;
    if (cb.once) callbacks.delete(id);
    let value;
    try {
      value = JSON.parse(text);
    } catch (_) {
      value = text;
    }
    if (typeof cb.fn === "function") cb.fn(value);
  };

  const toBase64 = (bytes) => {
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(s);
  };

  const plainHeaders = (headers) => {
    const out = {};
    if (!headers) return out;
    if (typeof Headers !== "undefined" && headers instanceof Headers) {
      headers.forEach((v, k) => { out[k] = String(v); });
    } else if (Array.isArray(headers)) {
      for (const [k, v] of headers) out[k] = String(v);
    } else {
      for (const k of Object.keys(headers)) out[k] = String(headers[k]);
    }
    return out;
  };

  const invoke = (cmd, args = {}, options = {}) =>
    new Promise((resolve, reject) => {
      const error = transformCallback(null, true);
      const callback = transformCallback((value) => {
        unregisterCallback(error);
        resolve(value);
      }, true);
      callbacks.get(error).fn = (message) => {
        unregisterCallback(callback);
        reject(new Error(typeof message === "string" ? message : JSON.stringify(message)));
      };
      const msg = { nonce: NONCE, cmd, callback, error, headers: plainHeaders(options && options.headers) };
      if (args instanceof ArrayBuffer) msg.body = toBase64(new Uint8Array(args));
      else if (ArrayBuffer.isView(args)) msg.body = toBase64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
      else if (Array.isArray(args)) msg.body = toBase64(Uint8Array.from(args));
      else msg.args = args === undefined || args === null ? {} : args;
      try {
        post(JSON.stringify(msg));
      } catch (e) {
        unregisterCallback(callback);
        unregisterCallback(error);
        reject(e instanceof Error ? e : new Error(String(e)));
      }
    });

  const host = Object.freeze({
    invoke,
    transformCallback,
    unregisterCallback,
    metadata: Object.freeze({
      currentWindow: Object.freeze({ label: LABEL }),
      currentWebview: Object.freeze({ label: LABEL }),
    }),
    __dispatch: dispatch,
  });
  Object.defineProperty(window, "__QB_HOST__", { value: host, writable: false, configurable: false, enumerable: false });

  const WEB = /^(https?:\/\/|mailto:|tel:)/;

  // Links with target "_blank" to a web, mail or phone address open in the system handler.
  const onBodyClick = (e) => {
    let el = e.target;
    while (el && !(el instanceof HTMLAnchorElement)) el = el.parentElement;
    if (!el) return;
    const href = el.getAttribute("href") ? el.href : "";
    if (href && WEB.test(href) && el.target === "_blank") {
      invoke("plugin:shell|open", { path: href }).catch(() => {});
      e.preventDefault();
    }
  };
  const attachBody = () => document.body && document.body.addEventListener("click", onBodyClick);
  if (document.readyState === "interactive" || document.readyState === "complete") attachBody();
  else document.addEventListener("DOMContentLoaded", attachBody);

  // Ctrl- or Shift-click on a web link (or a "_blank" one the body listener left) opens it outside.
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const a = e.composedPath().find((n) => n instanceof HTMLAnchorElement);
    if (!a || !a.href) return;
    if (!(a.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    let url;
    try {
      url = new URL(a.href);
    } catch (_) {
      return;
    }
    if (["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) {
      e.preventDefault();
      invoke("plugin:opener|open_url", { url: url.toString() }).catch(() => {});
    }
  });

  // Elements marked data-qb-drag-region move their window when dragged.
  document.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute("data-qb-drag-region")) return;
    if (e.detail > 1) return;
    e.preventDefault();
    post(JSON.stringify({ nonce: NONCE, internal: "drag" }));
  });

  // The page's errors and warnings go to the host's standard error. Only
  // texts and error messages are passed on; other values show as their kind,
  // never their content.
  const describe = (v) => {
    if (typeof v === "string") return v;
    if (v instanceof Error) return `${v.name}: ${v.message}`;
    if (v === null || ["number", "boolean", "undefined", "bigint"].includes(typeof v)) return String(v);
    return `[${Object.prototype.toString.call(v).slice(8, -1)}]`;
  };
  const forward = (level, parts) => {
    try {
      post(JSON.stringify({ nonce: NONCE, internal: "console", level, text: parts.map(describe).join(" ") }));
    } catch (_) {
      // A page being torn down cannot post; nothing to report then.
    }
  };
  for (const level of ["error", "warn"]) {
    const original = console[level].bind(console);
    console[level] = (...parts) => {
      forward(level, parts);
      original(...parts);
    };
  }
  window.addEventListener("error", (e) => forward("error", [e.error instanceof Error ? e.error : String(e.message)]));
  window.addEventListener("unhandledrejection", (e) => forward("error", ["Unhandled rejection:", e.reason]));
})();
