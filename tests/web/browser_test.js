// The web build in a real browser: headless Chromium against the page served by
// python's http.server on 127.0.0.1, at a phone's size with touch. It taps to start,
// drags to steer, takes pictures, advances the saved level, reloads the page and
// checks the level survived; then it checks the page's messages for a browser
// without WebGL 2, without IndexedDB, and with its storage full.
//
//   node tests/web/browser_test.js SITE_DIR [PICTURE_DIR]
// CHROMIUM names the browser (default: `chromium` found on PATH).
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const site = path.resolve(process.argv[2] || 'build-web/site');
const pictures = path.resolve(process.argv[3] || path.join(site, '..', 'test-pictures'));
const kFirstFrameLimitMs = 3000;
let passed = 0, failed = 0;

function check(name, ok, detail) {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ' (' + detail + ')' : ''}`);
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to its path)');
}

// python's http.server on a free port of 127.0.0.1; resolves to its address.
function serve(dir) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', dir],
                         { stdio: ['ignore', 'pipe', 'pipe'] });
    let seen = '';
    const timer = setTimeout(() => reject(new Error('the server did not start: ' + seen)), 10000);
    server.stdout.on('data', (d) => {
      seen += d;
      const m = /port (\d+)/.exec(seen);
      if (m) {
        clearTimeout(timer);
        resolve({ server, url: `http://127.0.0.1:${m[1]}/` });
      }
    });
    server.stderr.on('data', () => {});
    server.on('exit', (code) => reject(new Error('the server ended with ' + code)));
  });
}

async function launch() {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'lifespan-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args, userDataDir,
                                           protocolTimeout: 60000 });
  return { browser, userDataDir };
}

async function phonePage(browser) {
  const page = await browser.newPage();
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
  page.on('pageerror', (e) => console.log('page error: ' + e.message));
  return page;
}

// The driver's answer to one command, as an object.
async function command(page, cmd) {
  const text = await page.evaluate((line) => Module.ccall('lifespan_web_command', 'string', ['string'], [line]),
                                   JSON.stringify(cmd));
  return JSON.parse(text);
}

async function waitFirstFrame(page) {
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.lifespanFirstFrameMs > 0,
                             { timeout: 30000 });
  return page.evaluate(() => Module.lifespanFirstFrameMs);
}

async function frames(page, n) {
  await page.evaluate((count) => new Promise((done) => {
    let left = count;
    const tick = () => (--left <= 0 ? done() : requestAnimationFrame(tick));
    requestAnimationFrame(tick);
  }), n);
}

async function waitSaved(page) {
  await page.waitForFunction(() => Module.lifespanSaves && !Module.lifespanSaves.running &&
                                   Module.lifespanSaves.synced === Module.lifespanSaves.asked, { timeout: 20000 });
}

async function messageText(page) {
  return page.evaluate(() => {
    const m = document.getElementById('message');
    return m && m.style.display === 'block' ? m.textContent : '';
  });
}

async function play(browser, url) {
  const page = await phonePage(browser);
  await page.goto(url, { waitUntil: 'load' });
  const firstMs = await waitFirstFrame(page);
  check('first frame within 3 s', firstMs < kFirstFrameLimitMs, `${Math.round(firstMs)} ms after navigation`);
  check('no message on a capable browser', (await messageText(page)) === '', await messageText(page));
  await frames(page, 30);
  await page.screenshot({ path: path.join(pictures, 'web-title.png') });

  const state = async () => (await command(page, { do: 'get', path: 'GameController', component: 'GameManager',
                                                   field: 'CurrentGameState' })).value;
  check('the game waits for a tap', (await state()) === 'INITIAL_STATE', await state());
  await page.touchscreen.tap(195, 560);
  await frames(page, 10);
  check('a tap starts the run', (await state()) === 'IN_GAME', await state());
  // Browsers start sound only after a gesture: the tap lets the game's mixer play.
  const device = (await command(page, { do: 'sounds' })).device;
  const audio = await page.evaluate(() => (Module.lifespanAudio ? Module.lifespanAudio.context.state : 'none'));
  check('the tap lets the page play sound', device === 'web audio' && audio === 'running', `${device}, ${audio}`);

  // A drag to the right steers the runner off the middle of the track.
  const before = await command(page, { do: 'object', path: 'Runner' });
  await page.touchscreen.touchStart(195, 600);
  for (let i = 1; i <= 10; i++) {
    await page.touchscreen.touchMove(195 + i * 8, 600);
    await frames(page, 2);
  }
  await page.screenshot({ path: path.join(pictures, 'web-steering.png') });
  await page.touchscreen.touchEnd();
  await frames(page, 5);
  const after = await command(page, { do: 'object', path: 'Runner' });
  const steered = before.ok && after.ok && after.position.some((v, i) => Math.abs(v - before.position[i]) > 1e-3);
  check('the runner moves while steered', steered, JSON.stringify([before.position, after.position]));

  // The developer key L advances the saved level; once the page says it is in
  // IndexedDB, a reload in the middle of play must keep it.
  const level0 = (await command(page, { do: 'get', path: 'GameController', component: 'LevelManager',
                                        field: 'CurrentLevelIndex' })).value;
  await page.keyboard.press('KeyL');
  await frames(page, 3);
  const level1 = (await command(page, { do: 'store', key: 'LM_CurrentLevel' })).value;
  check('the L key advances the saved level', level1 === level0 + 1, `${level0} -> ${level1}`);
  await waitSaved(page);
  await page.reload({ waitUntil: 'load' });
  await waitFirstFrame(page);
  const level2 = (await command(page, { do: 'store', key: 'LM_CurrentLevel' })).value;
  check('the saved level survives a reload', level2 === level1, `${level1} after the reload: ${level2}`);
  await frames(page, 30);
  await page.screenshot({ path: path.join(pictures, 'web-after-reload.png') });
  await page.close();
}

// A page whose browser lacks a feature, faked before any of the page's own script runs.
async function without(browser, url, fake) {
  const page = await phonePage(browser);
  await page.evaluateOnNewDocument(fake);
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

async function features(browser, url) {
  let page = await without(browser, url, () => {
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function(kind, ...rest) {
      return kind === 'webgl2' ? null : get.call(this, kind, ...rest);
    };
  });
  await page.waitForFunction(() => document.getElementById('message').style.display === 'block', { timeout: 10000 });
  check('no WebGL 2: the page says so', /WebGL 2/.test(await messageText(page)), await messageText(page));
  await page.screenshot({ path: path.join(pictures, 'web-no-webgl2.png') });
  await page.close();

  page = await without(browser, url, () => {
    Object.defineProperty(window, 'indexedDB', { value: undefined });
  });
  await waitFirstFrame(page);
  check('no IndexedDB: the page says so and plays', /IndexedDB/.test(await messageText(page)), await messageText(page));
  await page.close();

  page = await without(browser, url, () => {
    IDBObjectStore.prototype.put = function() { throw new DOMException('The quota has been exceeded.', 'QuotaExceededError'); };
  });
  await waitFirstFrame(page);
  await command(page, { do: 'store_set', key: 'TotalCoinKey', value: 5 });
  await page.waitForFunction(() => /full/.test(document.getElementById('message').textContent), { timeout: 10000 })
    .catch(() => {});
  check('storage full: the page says so', /Storage is full/.test(await messageText(page)), await messageText(page));
  await page.close();
}

(async () => {
  fs.mkdirSync(pictures, { recursive: true });
  const { server, url } = await serve(site);
  let browser = null, userDataDir = null;
  try {
    ({ browser, userDataDir } = await launch());
    await play(browser, url);
    await features(browser, url);
  } catch (e) {
    check('the browser test ran to its end', false, e.stack || String(e));
  } finally {
    if (browser) await browser.close().catch(() => {});
    server.kill();
    if (userDataDir) fs.rmSync(userDataDir, { recursive: true, force: true });
  }
  console.log(`browser: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
})();
