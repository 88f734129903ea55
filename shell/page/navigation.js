// Announces to the shell the navigations of this top-level document that a
// link or a form is about to start, so that the shell decides them before the
// engine sends anything or lets the document begin to leave. The shell puts
// this script into the top frame of views with a navigation handler, before
// every other script of the page, and only the announcements that carry the
// view's key count: the key lives in this closure, out of reach of the page
// and of child frames.
//
// An announcement is a hint, never a permission: a navigation that follows
// none is decided later by the shell all the same, and one that no
// navigation follows (the page prevented it) is dropped by the shell. So the
// page's later changes to the DOM's prototypes can at most make a decision
// late. The functions used here are taken before the page can replace them.
(function () {
  'use strict';
  var key = '@SHELL_PAGE_KEY@';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.shell_navigation;
  if (!channel) return;

  var apply = Reflect.apply;
  var post = channel.postMessage;
  var getOwn = Object.getOwnPropertyDescriptor;
  var defineProperty = Object.defineProperty;
  var toLowerCase = String.prototype.toLowerCase;
  var trim = String.prototype.trim;
  var composedPath = Event.prototype.composedPath;
  var getAttribute = Element.prototype.getAttribute;
  var hasAttribute = Element.prototype.hasAttribute;
  var querySelector = Document.prototype.querySelector;
  var baseURI = getOwn(Node.prototype, 'baseURI').get;
  var anchorHref = getOwn(HTMLAnchorElement.prototype, 'href').get;
  var areaHref = getOwn(HTMLAreaElement.prototype, 'href').get;
  var formAction = getOwn(HTMLFormElement.prototype, 'action').get;
  var submit = HTMLFormElement.prototype.submit;
  var NativeURL = URL;
  var Anchor = HTMLAnchorElement;
  var Area = HTMLAreaElement;
  var Form = HTMLFormElement;
  var addEventListener = EventTarget.prototype.addEventListener;
  var freeze = Object.freeze;
  var theLocation = window.location;
  var setHref = (getOwn(theLocation, 'href') || getOwn(Location.prototype, 'href')).set;

  function announce(kind, url) {
    try {
      apply(post, channel, [key + '\n' + kind + '\n' + url]);
    } catch (ignored) { /* the shell decides later */ }
  }

  function attribute(element, name) {
    return apply(hasAttribute, element, [name]) ? apply(getAttribute, element, [name]) : null;
  }

  // Whether a browsing-context name (a link's or form's target, or the base
  // element's when it has none) names this document's own window.
  function leadsHere(target) {
    if (target === null) {
      var base = apply(querySelector, document, ['base[target]']);
      target = base ? apply(getAttribute, base, ['target']) : '';
    }
    var name = apply(toLowerCase, apply(trim, target, []), []);
    // This is the top frame, so its parent is itself.
    return name === '' || name === '_self' || name === '_top' || name === '_parent';
  }

  // A primary click without modifiers on a link of this document follows it
  // here; other clicks open a new window (which the shell decides on its own
  // way) or download.
  function onClick(event) {
    if (event.button !== 0 || event.ctrlKey || event.shiftKey || event.metaKey || event.altKey) return;
    var path = apply(composedPath, event, []);
    for (var i = 0; i < path.length; i += 1) {
      var node = path[i];
      var href = node instanceof Anchor ? anchorHref : node instanceof Area ? areaHref : null;
      if (!href) continue;
      if (attribute(node, 'href') === null || attribute(node, 'download') !== null) return;
      if (leadsHere(attribute(node, 'target'))) announce('link', apply(href, node, []));
      return;
    }
  }

  // The target of a form's submission: the submitter's form attributes win
  // over the form's own.
  function announceForm(form, submitter) {
    var own = function (name) {
      var value = submitter ? attribute(submitter, 'form' + name) : null;
      return value !== null ? value : attribute(form, name);
    };
    var method = own('method');
    if (method !== null && apply(toLowerCase, apply(trim, method, []), []) === 'dialog') return;
    if (!leadsHere(own('target'))) return;
    var action = submitter ? attribute(submitter, 'formaction') : null;
    announce('form', action !== null ? new NativeURL(action, apply(baseURI, form, [])).href
                                     : apply(formAction, form, []));
  }

  // A submit button, an implicit submission and requestSubmit() fire the
  // submit event; form.submit() fires none and is announced by its wrapper.
  function onSubmit(event) {
    if (event.target instanceof Form) announceForm(event.target, event.submitter || null);
  }

  apply(addEventListener, window, ['click', onClick, true]);
  apply(addEventListener, window, ['submit', onSubmit, true]);
  var wrapper = {
    submit: function () {
      try {
        if (this instanceof Form) announceForm(this, null);
      } catch (ignored) { /* the native submit reports a wrong receiver */ }
      return apply(submit, this, arguments);
    },
  }.submit;
  defineProperty(Form.prototype, 'submit', { value: wrapper, writable: true, enumerable: true, configurable: true });

  // __SHELL_NAVIGATION__.go(url): this document's location set to `url`, as
  // an assignment to location.href does, announced first. The page's own
  // location changes are not seen here and are decided once they began.
  defineProperty(window, '__SHELL_NAVIGATION__', {
    value: freeze({
      go: function (url) {
        var text = String(url);
        try {
          announce('location', new NativeURL(text, apply(baseURI, document, [])).href);
        } catch (ignored) { /* not a URL: the assignment reports it */ }
        apply(setHref, theLocation, [text]);
      },
    }),
    writable: false,
    configurable: false,
  });
})();
