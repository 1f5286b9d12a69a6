// Marks that module scripts run and records storage events for the tests.
window.__moduleLoaded = true;
window.__storageEvents = [];
window.addEventListener("storage", (e) => window.__storageEvents.push(`${e.key}=${e.newValue}`));
document.documentElement.dataset.path = location.pathname;
