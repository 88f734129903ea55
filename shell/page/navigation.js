// Announces to the shell the navigations that this top-level document is
// about to start, so that the shell decides them before the engine sends
// anything or lets the document begin to leave. The shell puts this script
// into the top frame of views with a navigation handler, before every other
// script of the page, and only the announcements that carry the view's key
// count: the key lives in this closure, out of reach of the page and of
// child frames.
//
// Two sources, one announcement per navigation:
//  - links followed and forms submitted, from their events (and the wrapper
//    of form.submit()), whatever their scheme;
//  - where the engine has the Navigation API, its navigate event, which
//    tells of every navigation of the document to a document the engine
//    loads itself, whatever starts it: a link or a form anywhere in the
//    document (shadow roots included, which the events above do not leave),
//    a location change, a meta refresh, a Refresh header, a reload. This
//    script's listener is the first to hear it, and it only listens: what the
//    page's own listeners see and do (intercept(), preventDefault()) is
//    unchanged.
// A navigate event for a target that the events above announced a moment
// before is not announced again.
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
  var indexOf = String.prototype.indexOf;
  var slice = String.prototype.slice;
  var now = Date.now;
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

  // The latest announcement from an event or from go(), which its navigate
  // event, when one follows, does not repeat. A navigation that fires none
  // (a scheme the engine does not load, or one the page prevented) leaves it
  // to lapse.
  var latest = null;
  var LATEST_LIFETIME_MS = 1000;

  function announce(kind, url) {
    try {
      apply(post, channel, [key + '\n' + kind + '\n' + url]);
    } catch (ignored) { /* the shell decides later */ }
  }

  // An announcement ahead of the navigate event.
  function announceAhead(kind, url) {
    latest = { form: kind === 'form', url: url, at: apply(now, Date, []) };
    announce(kind, url);
  }

  // `url` up to the first of the characters in `stops`.
  function cutAt(url, stops) {
    for (var i = 0; i < stops.length; i += 1) {
      var at = apply(indexOf, url, [stops[i]]);
      if (at >= 0) url = apply(slice, url, [0, at]);
    }
    return url;
  }

  // Whether the latest announcement was of the navigation to `url`: a link's
  // URL as it is (its fragment aside), a form's without the query that a GET
  // submission puts in; the shell compares them so.
  function announcedLately(url) {
    var last = latest;
    latest = null;
    if (!last || apply(now, Date, []) - last.at > LATEST_LIFETIME_MS) return false;
    var stops = last.form ? '?#' : '#';
    return cutAt(last.url, stops) === cutAt(url, stops);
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
      if (leadsHere(attribute(node, 'target'))) announceAhead('link', apply(href, node, []));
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
    announceAhead('form', action !== null ? new NativeURL(action, apply(baseURI, form, [])).href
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

  var navigation = window.navigation;
  if (typeof NavigateEvent === 'function' && typeof NavigationDestination === 'function' &&
      navigation instanceof EventTarget) {
    var destination = getOwn(NavigateEvent.prototype, 'destination').get;
    var navigationType = getOwn(NavigateEvent.prototype, 'navigationType').get;
    var downloadRequest = getOwn(NavigateEvent.prototype, 'downloadRequest').get;
    var destinationUrl = getOwn(NavigationDestination.prototype, 'url').get;
    var sameDocument = getOwn(NavigationDestination.prototype, 'sameDocument').get;

    // A navigation to another document of this view, announced before the
    // engine decides it. Same-document ones (fragments, pushState) load
    // nothing (one that the page's own listener intercepts later makes no
    // decision, and the shell drops its announcement); a download is no
    // navigation of the view; a step through the history comes to the
    // shell's decision before this event, and the shell takes it on its own.
    apply(addEventListener, navigation, ['navigate', function (event) {
      var target = apply(destination, event, []);
      if (apply(sameDocument, target, [])) return;
      var url = apply(destinationUrl, target, []);
      if (announcedLately(url) || apply(downloadRequest, event, []) !== null) return;
      if (apply(navigationType, event, []) === 'traverse') return;
      announce('navigation', url);
    }]);
  }

  // __SHELL_NAVIGATION__.go(url): this document's location set to `url`, as
  // an assignment to location.href does, announced first. Without the
  // Navigation API, the page's own location changes are not seen here and are
  // decided once they began.
  defineProperty(window, '__SHELL_NAVIGATION__', {
    value: freeze({
      go: function (url) {
        var text = String(url);
        try {
          announceAhead('location', new NativeURL(text, apply(baseURI, document, [])).href);
        } catch (ignored) { /* not a URL: the assignment reports it */ }
        apply(setHref, theLocation, [text]);
      },
    }),
    writable: false,
    configurable: false,
  });
})();
