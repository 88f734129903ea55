// The shell's page API: `__SHELL__` (invoke, core.invoke) and
// `__SHELL_INTERNALS__` (invoke). Each invoke posts one message to the shell
// and returns the promise of its answer.
//
// The shell puts this script into the top frame only. Each message starts
// with the view's key, which lives in this closure: the shell takes a message
// without it (one from a child frame, or posted to the transport directly) as
// from a page without rights. Keyed refusals come as JSON text, so that every
// character of the shell's text reaches the page; the functions used here are
// taken before the page can replace them.
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__SHELL_INTERNALS__')) return;
  var key = '@SHELL_PAGE_KEY@';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.shell;
  var post = handler && handler.postMessage;
  var apply = Reflect.apply;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var NativeError = Error;
  var NativePromise = Promise;
  var reject = Promise.reject;
  var then = Promise.prototype.then;

  function refusal(error) {
    var text = error && error.message;
    try {
      var decoded = parse(text);
      if (typeof decoded === 'string') text = decoded;
    } catch (ignored) { /* an error of the engine's own */ }
    throw new NativeError(text);
  }

  function invoke(name, args) {
    if (!post) return apply(reject, NativePromise, [new NativeError('the shell bridge is not available')]);
    var message = { name: String(name) };
    if (args !== undefined) message.args = args;
    var text;
    try {
      text = stringify(message);
    } catch (error) {
      return apply(reject, NativePromise, [error]);
    }
    return apply(then, apply(post, handler, [key + '\n' + text]), [undefined, refusal]);
  }

  function constant(name, value) {
    Object.defineProperty(window, name, { value: Object.freeze(value), writable: false, configurable: false });
  }

  constant('__SHELL_INTERNALS__', { invoke: invoke });
  constant('__SHELL__', { invoke: invoke, core: Object.freeze({ invoke: invoke }) });
})();
