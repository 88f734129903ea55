// The portal server: one site per loopback host, reports kept per host.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { clearReports, fetchReports, spawnPortalServer } from '../../fixtures/portal_server.mjs';

describe('portal server', () => {
  let server;
  before(async () => { server = await spawnPortalServer({ port: 0 }); });
  after(() => server?.stop());

  const get = (site, path, init) => fetch(new URL(path, server.urls[site]), init);
  const report = (site, body) => get(site, 'report', { method: 'POST', body: JSON.stringify(body) });

  test('prints one line naming every host', () => {
    const { port } = server;
    assert.equal(server.output(), `portal server listening on port ${port}: delivery http://127.0.0.1:${port}/ `
      + `admin http://127.0.0.2:${port}/ pay http://127.0.0.3:${port}/ foreign http://127.0.0.4:${port}/\n`);
  });

  test('serves each host its own site and the shared files', async () => {
    const cases = [
      ['delivery', '/', 200, '<title>Delivery Hub (sample)</title>'],
      ['admin', '/', 200, '<title>Store Admin (sample)</title>'],
      ['admin', '/shop-admin.html', 200, '<title>Store Admin: products (sample)</title>'],
      ['pay', '/', 200, '<title>Quick Pay (sample)</title>'],
      ['foreign', '/frame.html', 200, '<title>Foreign frame (sample)</title>'],
      ['pay', '/common/portal.js', 200, 'velmorant_brand_settings_v1'],
      ['delivery', '/shop-admin.html', 404, ''],
      ['pay', '/..%2fdelivery%2findex.html', 404, ''],
      ['pay', '/common/..%2f..%2fportal_server.mjs', 404, ''],
    ];
    for (const [site, path, status, fragment] of cases) {
      const response = await get(site, path);
      assert.equal(response.status, status, `${site} ${path}`);
      assert.ok((await response.text()).includes(fragment), `${site} ${path}`);
    }
  });

  test('moves a page on by a redirect or by its Refresh header', async () => {
    const target = `${server.urls.foreign}target?via=x`;
    const moved = await get('delivery', `/redirect?to=${encodeURIComponent(target)}`, { redirect: 'manual' });
    assert.deepEqual([moved.status, moved.headers.get('location')], [302, target]);
    const refresh = await get('pay', `/refresh?to=${encodeURIComponent(target)}`);
    assert.deepEqual([refresh.status, refresh.headers.get('refresh')], [200, `0; url=${target}`]);
    assert.ok((await refresh.text()).includes('data-portal="pay"'), 'a page of the pay site');
  });

  test('keeps reports per host, numbered, and forgets them on DELETE', async () => {
    await Promise.all(['delivery', 'admin'].map((site) => clearReports(server.urls[site])));
    assert.equal((await report('delivery', { portal: 'delivery', kind: 'load', details: { a: 1 } })).status, 204);
    assert.equal((await report('delivery', { portal: 'delivery', kind: 'call', details: {} })).status, 204);
    assert.equal((await report('admin', { portal: 'admin', kind: 'load', details: {} })).status, 204);

    const all = await fetchReports(server.urls.delivery);
    assert.deepEqual(all.map((r) => [r.kind, r.details]), [['load', { a: 1 }], ['call', {}]]);
    assert.equal(all[1].seq, all[0].seq + 1);
    assert.equal(typeof all[0].receivedAt, 'number');
    assert.deepEqual((await fetchReports(server.urls.delivery, all[0].seq)).map((r) => r.kind), ['call']);
    assert.deepEqual((await fetchReports(server.urls.admin)).map((r) => r.kind), ['load']);

    await clearReports(server.urls.delivery);
    assert.deepEqual(await fetchReports(server.urls.delivery), []);
    assert.equal((await fetchReports(server.urls.admin)).length, 1);
    await report('delivery', { kind: 'again' });
    assert.ok((await fetchReports(server.urls.delivery))[0].seq > all[1].seq, 'numbers are not reused');
  });

  test('refuses reports that are no JSON object', async () => {
    for (const body of ['not json', '[1]', 'null']) {
      const response = await get('pay', 'report', { method: 'POST', body });
      assert.equal(response.status, 400, body);
    }
    assert.equal((await get('pay', 'reports?since=x')).status, 400);
  });

  test('ends with exit code 0 on SIGTERM', async () => {
    const other = await spawnPortalServer({ port: 0 });
    assert.deepEqual(await other.stop(), { code: 0, signal: null });
  });
});
