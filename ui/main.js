// Launcher controller: turns the title bar's tabs, buttons, presses and keys into page
// commands, keeps the bar in step with the native side, and runs the clipboard monitor.
// Everything lives in this one function's scope; only setActiveTabUi and switchPortal are
// put on window, because the native portal switch calls setActiveTabUi back.
(function () {
  'use strict';

  const PORTAL_KEYS = ['delivery', 'admin', 'pay'];
  const ACTIVE_TAB_STORAGE_KEY = 'vl_ecosystem_active_tab';
  const RESTORE_DELAY_MS = 500;
  const FULLSCREEN_TITLE_IDLE = 'Toggle Full Screen (Fn+F / ⌃⌘F)';
  const FULLSCREEN_TITLE_ACTIVE = 'Exit Full Screen (Fn+F / ⌃⌘F)';
  // Presses on these, or inside them, are clicks, never drags or double-click toggles.
  const DRAG_EXCLUDED_SELECTOR = 'button, .portal-tab, input, a';

  // Invokes a page command through the shell's bridge and returns the promise of its answer.
  // Without a usable bridge every command answers null at once, so callers need no special
  // case for a page opened outside the workstation.
  function callNative(command, args) {
    try {
      const shell = window.__SHELL__;
      let owner = shell;
      if (shell && shell.core && shell.core.invoke) {
        owner = shell.core;
      }
      const invoke = owner ? owner.invoke : undefined;
      if (typeof invoke !== 'function') {
        return Promise.resolve(null);
      }
      return Promise.resolve(invoke.call(owner, command, args));
    } catch (_) {
      return Promise.resolve(null);
    }
  }

  // 1. The active key and the tabs.
  let activePortalKey = 'delivery';
  const tabs = {
    delivery: document.getElementById('tabDelivery'),
    admin: document.getElementById('tabAdmin'),
    pay: document.getElementById('tabPay'),
  };

  // 2. The two functions the native side and the page share.

  // Marks the named portal's tab; a name that is no portal key leaves every tab unmarked but
  // still becomes the key that reload and open-in-browser send.
  function setActiveTabUi(name) {
    activePortalKey = name;
    for (const key of PORTAL_KEYS) {
      const tab = tabs[key];
      if (tab) {
        tab.classList.toggle('is-active', key === name);
      }
    }
    try {
      window.localStorage.setItem(ACTIVE_TAB_STORAGE_KEY, name);
    } catch (_) {
      // Storage refused: the highlight has changed all the same.
    }
  }

  function switchPortal(name) {
    setActiveTabUi(name);
    callNative('switch_portal', { portal: name });
  }

  window.setActiveTabUi = setActiveTabUi;
  window.switchPortal = switchPortal;

  // 3. Tabs.
  for (const key of PORTAL_KEYS) {
    const tab = tabs[key];
    if (tab) {
      tab.addEventListener('click', function () {
        switchPortal(key);
      });
    }
  }

  // 4. Restore the last portal. The native side always starts on delivery, so only the other
  // two need a switch. The timer fires whatever happened meanwhile.
  let storedPortal = null;
  try {
    storedPortal = window.localStorage.getItem(ACTIVE_TAB_STORAGE_KEY);
  } catch (_) {
    storedPortal = null;
  }
  if (storedPortal === 'admin' || storedPortal === 'pay') {
    const restoredPortal = storedPortal;
    setTimeout(function () {
      switchPortal(restoredPortal);
    }, RESTORE_DELAY_MS);
  }

  // 5. Buttons, bar, resize and keys.
  const btnReload = document.getElementById('btnReload');
  const btnFullscreen = document.getElementById('btnFullscreen');
  const btnExternal = document.getElementById('btnExternal');
  const svgFsExpand = document.getElementById('svgFsExpand');
  const svgFsCompress = document.getElementById('svgFsCompress');
  const bar = document.querySelector('.mac-titlebar');

  function updateFullscreenUi(isFs) {
    if (svgFsExpand && svgFsCompress) {
      svgFsExpand.style.display = isFs ? 'none' : 'block';
      svgFsCompress.style.display = isFs ? 'block' : 'none';
    }
    if (btnFullscreen) {
      btnFullscreen.title = isFs ? FULLSCREEN_TITLE_ACTIVE : FULLSCREEN_TITLE_IDLE;
    }
  }

  // Toggles, then asks the window for its state. A rejection ends the chain with no update.
  function toggleFullscreen() {
    return callNative('toggle_fullscreen')
      .then(function () {
        return callNative('is_fullscreen');
      })
      .then(function (answer) {
        updateFullscreenUi(Boolean(answer));
      });
  }

  function reloadActivePortal() {
    callNative('reload_portal', { portal: activePortalKey });
  }

  function isDragExcluded(target) {
    return Boolean(target && target.closest && target.closest(DRAG_EXCLUDED_SELECTOR));
  }

  if (btnReload) {
    btnReload.addEventListener('click', reloadActivePortal);
  }

  if (btnFullscreen) {
    btnFullscreen.addEventListener('click', function () {
      toggleFullscreen();
    });
  }

  if (bar) {
    // The default is left alone: the shell's own drag-region handling acts on the same press.
    bar.addEventListener('mousedown', function (event) {
      if (isDragExcluded(event.target)) {
        return;
      }
      if (event.button === 0) {
        callNative('start_drag');
      }
    });

    bar.addEventListener('dblclick', function (event) {
      if (isDragExcluded(event.target)) {
        return;
      }
      toggleFullscreen();
    });
  }

  // Whatever changed the window's full-screen state (menu, system, keys), a resize follows;
  // every one of them is answered, none merged.
  window.addEventListener('resize', function () {
    callNative('is_fullscreen')
      .then(function (answer) {
        updateFullscreenUi(Boolean(answer));
      })
      .catch(function () {});
  });

  if (btnExternal) {
    btnExternal.addEventListener('click', function () {
      callNative('open_external', { portal: activePortalKey });
    });
  }

  // The bar's texts say ⌘ everywhere; the key itself is Ctrl off the Mac.
  const commandModifierIsMeta = String(navigator.platform || '').toUpperCase().includes('MAC');

  // Rows are tried in order and the first match acts. A row looks only at the modifiers it
  // names; every key no row takes is left to the web engine.
  window.addEventListener('keydown', function (event) {
    const command = commandModifierIsMeta ? event.metaKey : event.ctrlKey;
    const key = event.key;

    if (command && key === '1') {
      event.preventDefault();
      switchPortal('delivery');
    } else if (command && key === '2') {
      event.preventDefault();
      switchPortal('admin');
    } else if (command && key === '3') {
      event.preventDefault();
      switchPortal('pay');
    } else if (command && (key === 'r' || key === 'R') && !event.shiftKey) {
      event.preventDefault();
      reloadActivePortal();
    } else if ((command && (key === 'f' || key === 'F')) || key === 'F11') {
      event.preventDefault();
      toggleFullscreen();
    } else if (command && (key === 'Enter' || event.keyCode === 13)) {
      if (lastDetectedOrderText !== '') {
        event.preventDefault();
        insertOrder(lastDetectedOrderText);
      }
    }
  });

  // 6. Clipboard monitor: offers clipboard text that holds a Bangladeshi mobile number as an
  // order on the pill, and posts it to the delivery portal on request.
  const BD_PHONE_RE = /(?:(?:\+?880|880|0)?1[3-9]\d{8})/;
  const CLIPBOARD_POLL_MS = 3000;
  // A bare ten-digit number is no order: the text must be longer than that.
  const BARE_NUMBER_LENGTH = 10;
  const PILL_IDLE_TEXT = 'Sniffer Active';
  const PILL_ARMED_PREFIX = '📦 ';
  const PILL_ARMED_SUFFIX = ' (Click to Insert ⌘↵)';

  // The last qualifying text seen; kept after an insert so the same clipboard is not offered
  // again until another order has been seen.
  let lastDetectedText = '';
  // The order that waits for insertion, or '' when none waits.
  let lastDetectedOrderText = '';

  const snifferPill = document.getElementById('snifferPill');
  const snifferText = document.getElementById('snifferText');

  // Checks may overlap (a slow read, a focus during a poll); each acts on its own answer, so
  // the last to arrive wins. Any failure leaves the monitor as it was.
  async function checkClipboardForOrder() {
    try {
      const answer = await callNative('read_clipboard');
      if (typeof answer !== 'string' || answer === '') {
        return;
      }
      const text = answer.trim();
      if (text === lastDetectedText) {
        return;
      }
      const match = BD_PHONE_RE.exec(text);
      if (match === null || text.length <= BARE_NUMBER_LENGTH) {
        return;
      }
      lastDetectedText = text;
      lastDetectedOrderText = text;
      if (snifferPill) {
        snifferPill.classList.add('has-order');
      }
      if (snifferText) {
        snifferText.textContent = PILL_ARMED_PREFIX + match[0] + PILL_ARMED_SUFFIX;
      }
    } catch (_) {
      // A failed read is the same as no new text.
    }
  }

  // The pill resets at once; the native insert switches to the delivery portal, which marks
  // the tab through setActiveTabUi.
  function insertOrder(text) {
    callNative('insert_order', { text: text });
    if (snifferPill) {
      snifferPill.classList.remove('has-order');
    }
    if (snifferText) {
      snifferText.textContent = PILL_IDLE_TEXT;
    }
    lastDetectedOrderText = '';
  }

  window.addEventListener('focus', function () {
    checkClipboardForOrder();
  });

  setInterval(checkClipboardForOrder, CLIPBOARD_POLL_MS);

  if (snifferPill) {
    snifferPill.addEventListener('click', function () {
      if (lastDetectedOrderText !== '') {
        insertOrder(lastDetectedOrderText);
      } else {
        checkClipboardForOrder();
      }
    });
  }
})();
