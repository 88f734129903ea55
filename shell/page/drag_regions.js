// The shell's drag regions: an element carrying the attribute
// `data-drag-region` with no value moves the window when pressed with the
// primary button, and a double press toggles maximize; a triple press and
// beyond moves nothing. Only presses on the marked element itself count; a
// press on anything inside it is the page's.
//
// Injected into every page before the page's own scripts, so this is the
// first bubbling listener of the document: the element's own listeners have
// run by the time it acts, and stopping the press here keeps it from every
// later listener of the document and from the window.
(() => {
  'use strict';

  const ATTRIBUTE = 'data-drag-region';
  const PRIMARY_BUTTON = 0;
  const OPERATION_BY_CLICK_COUNT = new Map([
    [1, 'shell:window/start_dragging'],
    [2, 'shell:window/internal_toggle_maximize'],
  ]);

  function isDragRegion(target) {
    return target instanceof Element && target.getAttribute(ATTRIBUTE) === '';
  }

  function invoke(name) {
    const internals = window.__SHELL_INTERNALS__;
    if (!internals || typeof internals.invoke !== 'function') return;
    try {
      const answer = internals.invoke(name);
      // The outcome is the shell's; a refusal has nothing to tell the page.
      if (answer && typeof answer.catch === 'function') answer.catch(() => {});
    } catch (_) {
      // A broken bridge leaves the press a plain press.
    }
  }

  document.addEventListener('mousedown', (event) => {
    if (event.button !== PRIMARY_BUTTON || !isDragRegion(event.target)) return;
    // Every primary press on a region is the shell's, whatever its count:
    // no default action, and no later listener sees it.
    event.preventDefault();
    event.stopImmediatePropagation();
    const operation = OPERATION_BY_CLICK_COUNT.get(event.detail);
    if (operation !== undefined) invoke(operation);
  });
})();
