// The shell's page API: `__SHELL__` (invoke, core.invoke) and
// `__SHELL_INTERNALS__` (invoke). Each invoke posts one message to the shell
// and returns the promise of its answer.
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__SHELL_INTERNALS__')) return;

  function invoke(name, args) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    var handler = handlers && handlers.shell;
    if (!handler) return Promise.reject(new Error('the shell bridge is not available'));
    var message = { name: String(name) };
    if (args !== undefined) message.args = args;
    var text;
    try {
      text = JSON.stringify(message);
    } catch (error) {
      return Promise.reject(error);
    }
    return Promise.resolve(handler.postMessage(text));
  }

  function constant(name, value) {
    Object.defineProperty(window, name, { value: Object.freeze(value), writable: false, configurable: false });
  }

  constant('__SHELL_INTERNALS__', { invoke: invoke });
  constant('__SHELL__', { invoke: invoke, core: Object.freeze({ invoke: invoke }) });
})();
