// Records the host's desktop events as the page receives them.
window.__events = [];
const host = window.__QB_HOST__;
async function listen(event) {
  const handler = host.transformCallback((m) => window.__events.push({ event: m.event, payload: m.payload }));
  await host.invoke("plugin:event|listen", { event, target: { kind: "Any" }, handler });
}
window.__listening = false;
(async () => {
  await listen("deep-link-received");
  await listen("capture-snapshot");
  await listen("open-companion");
  window.__listening = true;
})();
