// The storage API against the real client library: screenshot uploads into
// the private bucket, the bucket's limits, signed links, and the folder
// policies that keep one user's objects from another.
import { beforeAll, describe, expect, it } from 'vitest';
import { API_URL, PUBLISHABLE_KEY, newClient, randomUUID, signedInUser, startServer } from './auth-helpers';
import { must } from './helpers';

const BUCKET = 'player-hand-images';
const LIMIT = 10_485_760;

type User = Awaited<ReturnType<typeof signedInUser>>;
let alice: User;
let bob: User;

// A small valid PNG (1×1 pixel).
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

function imagePath(user: User, ext = 'png') {
  return `${user.id}/${randomUUID()}/${randomUUID()}.${ext}`;
}

async function upload(user: User, path: string, body: Blob | Buffer, contentType?: string) {
  return user.client.storage.from(BUCKET).upload(path, body, { upsert: false, contentType });
}

async function signedUrl(user: User, path: string, expiresIn = 3600) {
  const { data, error } = await user.client.storage.from(BUCKET).createSignedUrl(path, expiresIn);
  if (error) throw error;
  return data.signedUrl;
}

beforeAll(async () => {
  [alice, bob] = await Promise.all([signedInUser('alice'), signedInUser('bob')]);
});

describe('upload', () => {
  it('stores a screenshot sent as a file and returns its key', async () => {
    const path = imagePath(alice);
    const { data, error } = await upload(alice, path, new Blob([PNG], { type: 'image/png' }));
    expect(error).toBeNull();
    expect(data?.path).toBe(path);
    expect(data?.fullPath).toBe(`${BUCKET}/${path}`);
    const got = await alice.client.storage.from(BUCKET).download(path);
    expect(got.error).toBeNull();
    expect(Buffer.from(await got.data!.arrayBuffer())).toEqual(PNG);
    expect(got.data!.type).toBe('image/png');
  });

  it('stores a raw body with its content type', async () => {
    const path = imagePath(alice, 'webp');
    const { error } = await upload(alice, path, PNG, 'image/webp');
    expect(error).toBeNull();
    const got = await alice.client.storage.from(BUCKET).download(path);
    expect(got.data!.type).toBe('image/webp');
  });

  it('never overwrites: the same name again is a duplicate', async () => {
    const path = imagePath(alice);
    expect((await upload(alice, path, new Blob([PNG], { type: 'image/png' }))).error).toBeNull();
    const again = await upload(alice, path, new Blob([Buffer.from('other bytes')], { type: 'image/png' }));
    expect(again.error?.message).toBe('The resource already exists');
    expect((again.error as { statusCode?: string }).statusCode).toBe('409');
    const got = await alice.client.storage.from(BUCKET).download(path);
    expect(Buffer.from(await got.data!.arrayBuffer())).toEqual(PNG);
  });

  it.each([
    { name: 'exactly at the size limit', size: LIMIT, type: 'image/png', message: null },
    {
      name: 'one byte over the size limit',
      size: LIMIT + 1,
      type: 'image/png',
      message: 'The object exceeded the maximum allowed size',
    },
    { name: 'a BMP', size: 100, type: 'image/bmp', message: 'mime type image/bmp is not supported' },
    { name: 'HTML', size: 100, type: 'text/html', message: 'mime type text/html is not supported' },
  ])('checks the bucket limits: $name', async ({ size, type, message }) => {
    const path = imagePath(alice);
    const { error } = await upload(alice, path, new Blob([Buffer.alloc(size, 1)], { type }));
    if (message === null) {
      expect(error).toBeNull();
    } else {
      expect(error?.message).toBe(message);
      const { data } = await alice.client.storage.from(BUCKET).list(path.split('/').slice(0, 2).join('/'));
      expect(data).toEqual([]);
    }
  });

  it.each([
    { name: 'a parent segment', path: (u: User) => `${u.id}%2F..%2F..%2Fescape.png` },
    { name: 'an absolute name', path: () => `%2Fetc%2Fescape.png` },
    { name: 'a control character', path: (u: User) => `${u.id}/x%01y.png` },
    { name: 'an empty segment', path: (u: User) => `${u.id}%2F%2Fx.png` },
  ])('refuses an object name with $name', async ({ path }) => {
    const res = await fetch(`${API_URL}/storage/v1/object/${BUCKET}/${path(alice)}`, {
      method: 'POST',
      headers: {
        apikey: PUBLISHABLE_KEY,
        Authorization: `Bearer ${alice.session.access_token}`,
        'Content-Type': 'image/png',
        'x-upsert': 'false',
      },
      body: PNG,
    });
    expect(res.status).toBe(400);
    expect((await res.json()).error).toBe('InvalidKey');
  });

  it('refuses uploads outside the user’s own folder and without a session', async () => {
    const intoBob = await upload(alice, imagePath(bob), new Blob([PNG], { type: 'image/png' }));
    expect(intoBob.error?.message).toBe('new row violates row-level security policy');
    const anonymous = newClient();
    const anon = await anonymous.storage.from(BUCKET).upload(imagePath(alice), new Blob([PNG], { type: 'image/png' }));
    expect(anon.error).not.toBeNull();
    const topLevel = await upload(alice, `${randomUUID()}.png`, new Blob([PNG], { type: 'image/png' }));
    expect(topLevel.error).not.toBeNull();
  });
});

describe('signed links', () => {
  let path: string;
  beforeAll(async () => {
    path = imagePath(alice);
    expect((await upload(alice, path, new Blob([PNG], { type: 'image/png' }))).error).toBeNull();
  });

  it('serve the bytes without any credentials', async () => {
    const url = await signedUrl(alice, path);
    expect(url).toContain(`/storage/v1/object/sign/${BUCKET}/${path}?token=`);
    const res = await fetch(url);
    expect(res.status).toBe(200);
    expect(res.headers.get('content-type')).toBe('image/png');
    expect(Buffer.from(await res.arrayBuffer())).toEqual(PNG);
  });

  it('expire', async () => {
    // A server that signs links of no lifetime, so no test waits for a clock.
    const server = await startServer(['--dev', '--signed-url-min-seconds', '0']);
    try {
      const client = newClient(server.url);
      must(await client.auth.setSession(alice.session));
      const { data, error } = await client.storage.from(BUCKET).createSignedUrl(path, 0);
      expect(error).toBeNull();
      const res = await fetch(data!.signedUrl);
      expect(res.status).toBe(400);
      expect((await res.json()).message).toBe('jwt expired');
    } finally {
      await server.stop();
    }
  });

  it('are refused a lifetime under a second by default', async () => {
    const { error } = await alice.client.storage.from(BUCKET).createSignedUrl(path, 0);
    expect(error?.message).toBe('expiresIn must be a number of seconds');
  });

  it('cannot be tampered with', async () => {
    const other = imagePath(alice);
    expect(
      (await upload(alice, other, new Blob([Buffer.from('second image')], { type: 'image/png' }))).error,
    ).toBeNull();
    const url = new URL(await signedUrl(alice, path));
    const token = url.searchParams.get('token')!;
    const [header, payload, signature] = token.split('.');
    const claims = JSON.parse(Buffer.from(payload, 'base64url').toString());
    const forged = Buffer.from(JSON.stringify({ ...claims, url: `${BUCKET}/${other}` })).toString('base64url');
    const cases = [
      { name: 'the token moved to another object', href: url.href.replace(path, other) },
      { name: 'a changed claim', href: url.href.replace(token, `${header}.${forged}.${signature}`) },
      {
        name: 'a changed signature',
        href: url.href.replace(token, `${header}.${payload}.${signature.slice(0, -2)}AA`),
      },
      { name: 'an access token instead', href: url.href.replace(token, alice.session.access_token) },
      { name: 'no token', href: url.href.split('?')[0] },
    ];
    for (const c of cases) {
      const res = await fetch(c.href);
      expect(res.status, c.name).toBe(400);
    }
  });

  it('cannot be made for an object that does not exist', async () => {
    const { error } = await alice.client.storage.from(BUCKET).createSignedUrl(imagePath(alice), 3600);
    expect(error?.message).toBe('Object not found');
  });
});

describe('another user', () => {
  let path: string;
  beforeAll(async () => {
    path = imagePath(alice);
    expect((await upload(alice, path, new Blob([PNG], { type: 'image/png' }))).error).toBeNull();
  });

  it('cannot read, list, sign or remove the owner’s objects', async () => {
    const files = bob.client.storage.from(BUCKET);
    expect((await files.download(path)).error).not.toBeNull();
    const listed = await files.list(`${alice.id}/${path.split('/')[1]}`);
    expect(listed.data ?? []).toEqual([]);
    expect((await files.list(alice.id)).data ?? []).toEqual([]);
    expect((await files.createSignedUrl(path, 3600)).error?.message).toBe('Object not found');
    const removed = await files.remove([path]);
    expect(removed.data ?? []).toEqual([]);

    const still = await alice.client.storage.from(BUCKET).download(path);
    expect(still.error).toBeNull();
  });

  it('a signed-out client cannot read, list, sign or remove them either', async () => {
    const files = newClient().storage.from(BUCKET);
    expect((await files.download(path)).error).not.toBeNull();
    expect((await files.list(alice.id)).data ?? []).toEqual([]);
    expect((await files.createSignedUrl(path, 3600)).error).not.toBeNull();
    expect((await files.remove([path])).data ?? []).toEqual([]);
    expect((await alice.client.storage.from(BUCKET).download(path)).error).toBeNull();
  });
});

describe('remove', () => {
  it('removes a batch of the user’s objects; their signed links stop working', async () => {
    const paths = [imagePath(alice), imagePath(alice)];
    for (const p of paths) expect((await upload(alice, p, new Blob([PNG], { type: 'image/png' }))).error).toBeNull();
    const url = await signedUrl(alice, paths[0]);
    const { data, error } = await alice.client.storage.from(BUCKET).remove([...paths, imagePath(alice)]);
    expect(error).toBeNull();
    expect(data?.map((o) => o.name).sort()).toEqual([...paths].sort());
    expect((await fetch(url)).status).toBe(404);
    expect((await alice.client.storage.from(BUCKET).download(paths[1])).error).not.toBeNull();
    // The name is free again.
    expect((await upload(alice, paths[0], new Blob([PNG], { type: 'image/png' }))).error).toBeNull();
  });

  it('lists the user’s own folder', async () => {
    const folder = `${alice.id}/${randomUUID()}`;
    const names = [`${randomUUID()}.png`, `${randomUUID()}.png`];
    for (const n of names)
      expect((await upload(alice, `${folder}/${n}`, new Blob([PNG], { type: 'image/png' }))).error).toBeNull();
    const { data, error } = await alice.client.storage.from(BUCKET).list(folder);
    expect(error).toBeNull();
    expect(data?.map((o) => o.name).sort()).toEqual([...names].sort());
  });
});
