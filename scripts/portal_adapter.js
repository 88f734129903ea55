// Portal adapter: the initialization script of the three portal views.
//
// The shell runs this text unchanged in the top-level document of every page a
// portal view loads, when the document is created and before any script of the
// page. The top-level statements below set the page globals, in this order;
// everything else lives in the closing function, out of the page's reach.
//
// The build writes the workstation's logo into LOGO_DATA_URI as a
// "data:image/png;base64,..." URI, in place of the placeholder there.

window.__IS_MAC_APP__ = true;
window.__IS_WINDOWS_APP__ = true;
window.__VELMORANT_APP__ = true;

// Printing goes through the shell's page bridge. The shell refuses both
// requests from remote pages, so a portal's own print() gets a rejected promise
// and prints nothing; portals are printed natively from the File menu.
window.print = function () {
  var internals = window.__SHELL_INTERNALS__;
  if (internals && typeof internals.invoke === 'function') {
    try {
      return internals.invoke('shell:webview/print');
    } catch (error) {
      console.warn('shell:webview/print error:', error);
    }
  }
  var shell = window.__SHELL__;
  if (shell) {
    var owner = shell.core && shell.core.invoke ? shell.core : shell;
    if (typeof owner.invoke === 'function') {
      try {
        return owner.invoke('print_portal', { portal: '' });
      } catch (error) {
        console.warn('shell print invoke error:', error);
      }
    }
  }
  return undefined;
};

// Asks the native side for an action: the view's navigation filter reads the
// action URL, carries the action out and cancels the navigation, so the page
// stays where it is. The shell's navigation, where the view has it, is a
// location change that the shell decides before it starts (nothing of the
// page's is disturbed by it); a plain one is decided once it has begun.
function sendVelmorantAction(action, param) {
  try {
    var url = 'velmorant-action://' + action + '?url=' + encodeURIComponent(param || '');
    var navigation = window.__SHELL_NAVIGATION__;
    if (navigation && typeof navigation.go === 'function') {
      navigation.go(url);
    } else {
      window.location.href = url;
    }
  } catch (error) {
    console.warn('sendVelmorantAction error:', error);
  }
}
window.sendVelmorantAction = sendVelmorantAction;

// Window-opening never opens a window here: product-edit addresses go to the
// admin portal's editor, absolute web addresses to the system browser, and
// everything else is swallowed by a dummy tab.
window.open = function (url, target, features) {
  // Routing rule for a trimmed text; true when it sent an action. Both tests
  // are case-sensitive, and the product-edit test comes first.
  function routeOpenTarget(text) {
    if (text.indexOf('#product-edit') !== -1) {
      sendVelmorantAction('product-edit', text);
      return true;
    }
    if (text.indexOf('http://') === 0 || text.indexOf('https://') === 0) {
      sendVelmorantAction('open-url', text);
      return true;
    }
    if (text.indexOf('//') === 0) {
      sendVelmorantAction('open-url', 'https:' + text);
      return true;
    }
    return false;
  }

  if (typeof url === 'string' && url !== '' && routeOpenTarget(url.trim())) {
    return { close: function () {}, focus: function () {} };
  }

  // A page that opened an empty tab to set its location later gets its
  // address routed on that assignment. The location is a plain value, so an
  // assignment to one of its members (location.href) routes nothing.
  var dummyTab = {
    _loc: '',
    get location() {
      return dummyTab._loc;
    },
    set location(value) {
      dummyTab._loc = value;
      if (typeof value === 'string' && value !== '') {
        routeOpenTarget(value.trim());
      }
    },
    opener: null,
    close: function () {},
    focus: function () {}
  };
  return dummyTab;
};

// Called by the native product-edit script in the admin view: moves the admin
// page to the product editor by its location hash.
window.navigateToProductEdit = function (targetUrl) {
  try {
    var text = targetUrl ? String(targetUrl) : '';
    var hash = text.indexOf('#') !== -1 ? text.split('#')[1] : text;
    window.location.hash = hash;
    if (typeof window.handleHash === 'function') {
      window.handleHash();
    } else {
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    }
  } catch (error) {
    console.warn('navigateToProductEdit error:', error);
  }
};

(function () {
  var LOGO_DATA_URI = '@LOGO_DATA_URI@';
  var BRAND_SETTINGS_KEY = 'velmorant_brand_settings_v1';
  var STYLE_ID = 'velmorant-mac-app-style';
  var STYLE_RULES = [
    '.sa-delivery-app-btn, .sa-admin-app-btn, .sa-payment-app-btn, #tabAdminBtn, #tabPaymentBtn, #saDeliveryAppBtn, #saPaymentAppBtn { display: none !important; }',
    '.brand-mark.has-logo { border: none !important; background: none !important; border-radius: 9px !important; width: 36px !important; height: 36px !important; display: flex !important; align-items: center !important; justify-content: center !important; }',
    '.brand-mark.has-logo img { width: 36px !important; height: 36px !important; border-radius: 9px !important; object-fit: cover !important; display: block !important; }',
    '.sa-dash-avatar-badge { background: transparent !important; box-shadow: 0 4px 14px rgba(0, 0, 0, 0.12) !important; }',
    '.sa-dash-avatar { background: transparent !important; border-radius: 14px !important; object-fit: cover !important; }',
    '.vl-header-logo-img { width: 34px !important; height: 34px !important; border-radius: 9px !important; object-fit: cover !important; }'
  ];
  // The product name's first letter: a brand mark showing only this is the
  // portal's placeholder.
  var BRAND_INITIAL = 'V';

  function injectAppStyles() {
    var root = document.documentElement;
    if (!root) {
      return;
    }
    root.classList.add('is-mac-app');
    if (!document.getElementById(STYLE_ID)) {
      var style = document.createElement('style');
      style.id = STYLE_ID;
      style.textContent = '\n' + STYLE_RULES.join('\n') + '\n';
      (document.head || root).appendChild(style);
    }
  }

  function isDataUri(text) {
    return text.indexOf('data:') === 0;
  }

  // Every write leaves its element in a state the next run leaves alone, so
  // the runs that the observer sees for these very changes do nothing.
  function updateLogos() {
    try {
      var settings = JSON.parse(window.localStorage.getItem(BRAND_SETTINGS_KEY) || '{}');
      var logo = settings.logoImage;
      if (!logo || (typeof logo === 'string' && !isDataUri(logo))) {
        settings.logoImage = LOGO_DATA_URI;
        window.localStorage.setItem(BRAND_SETTINGS_KEY, JSON.stringify(settings));
      }
    } catch (ignored) {
      // No storage, a text that is no JSON, or a value without members: the
      // portal's settings stay as they are.
    }

    var marks = document.querySelectorAll('.brand-mark');
    for (var i = 0; i < marks.length; i++) {
      var mark = marks[i];
      var img = mark.querySelector('img');
      if (!mark.classList.contains('has-logo') || mark.textContent.trim() === BRAND_INITIAL || !img) {
        mark.classList.add('has-logo');
        var logoImg = document.createElement('img');
        logoImg.setAttribute('src', LOGO_DATA_URI);
        logoImg.setAttribute('alt', 'Velmorant');
        logoImg.setAttribute('width', '36');
        logoImg.setAttribute('height', '36');
        mark.textContent = '';
        mark.appendChild(logoImg);
      } else if (!isDataUri(img.src)) {
        img.src = LOGO_DATA_URI;
      }
    }

    // Unguarded on purpose: an element of these classes that is no image has
    // no source text, and the run ends there with an error in the console.
    var avatars = document.querySelectorAll('.sa-dash-avatar');
    for (var j = 0; j < avatars.length; j++) {
      if (!isDataUri(avatars[j].src)) {
        avatars[j].src = LOGO_DATA_URI;
      }
    }
    var headerLogos = document.querySelectorAll('.vl-header-logo-img');
    for (var k = 0; k < headerLogos.length; k++) {
      if (!isDataUri(headerLogos[k].src)) {
        headerLogos[k].src = LOGO_DATA_URI;
      }
    }
  }

  function refresh() {
    injectAppStyles();
    updateLogos();
  }

  // At once, so the brand settings are in storage before the page's scripts.
  refresh();

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', refresh);
  }
  window.addEventListener('load', refresh);

  // Catch logos that the page's scripts render late, for about four seconds.
  var timerRuns = 0;
  var timer = setInterval(function () {
    timerRuns += 1;
    if (timerRuns >= 10) {
      clearInterval(timer);
    }
    updateLogos();
  }, 400);

  try {
    var observer = new MutationObserver(function () {
      updateLogos();
    });
    observer.observe(document.documentElement, { childList: true, subtree: true });
    setTimeout(function () {
      observer.disconnect();
    }, 15000);
  } catch (ignored) {
    // No root element yet: the page goes without an observer.
  }
})();
