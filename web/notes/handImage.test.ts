import { beforeEach, describe, expect, it, vi } from 'vitest';
import { QueryClient } from '@tanstack/react-query';

// A stand-in for the backend: the row update answers from a script, storage
// calls are recorded.
const h = vi.hoisted(() => {
  const state = {
    update: { data: [{ id: 'h1' }] as unknown, error: null as { message: string } | null },
    updates: [] as unknown[],
    uploads: [] as string[],
    removed: [] as string[][],
  };
  const chain = {
    update(payload: unknown) {
      state.updates.push(payload);
      return chain;
    },
    eq() {
      return chain;
    },
    select() {
      return Promise.resolve({ ...state.update, status: state.update.error ? 400 : 200 });
    },
  };
  const bucket = {
    upload(path: string) {
      state.uploads.push(path);
      return Promise.resolve({ data: { path }, error: null });
    },
    remove(paths: string[]) {
      state.removed.push(paths);
      return Promise.resolve({ data: [], error: null });
    },
  };
  return { state, client: { from: () => chain, storage: { from: () => bucket } } };
});

vi.mock('@/data/cloudClient', () => ({ cloudClient: h.client }));
vi.mock('@/data/sync', () => ({ cacheResults: vi.fn() }));

import { setHandImage } from './queries';

const USER = '11111111-1111-4111-8111-111111111111';
const PLAYER = '22222222-2222-4222-8222-222222222222';
const OLD = `${USER}/${PLAYER}/33333333-3333-4333-8333-333333333333.png`;
const PNG = new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0])], {
  type: 'image/png',
});
const BMP = new Blob([new Uint8Array([0x42, 0x4d, 0, 0, 0, 0])], { type: 'image/png' });

beforeEach(() => {
  h.state.update = { data: [{ id: 'h1' }], error: null };
  h.state.updates = [];
  h.state.uploads = [];
  h.state.removed = [];
});

describe('replacing a screenshot', () => {
  const hand = (image_path: string | null) => ({ id: 'h1', player_id: PLAYER, image_path });

  it('points the row at a new object, then removes the old one', async () => {
    const path = await setHandImage(new QueryClient(), USER, hand(OLD), PNG);
    expect(path).toMatch(new RegExp(`^${USER}/${PLAYER}/[0-9a-f-]{36}\\.png$`));
    expect(path).not.toBe(OLD);
    expect(h.state.uploads).toEqual([path]);
    expect(h.state.updates).toEqual([{ image_path: path }]);
    expect(h.state.removed).toEqual([[OLD]]);
  });

  it('adds a first screenshot without removing anything', async () => {
    await setHandImage(new QueryClient(), USER, hand(null), PNG);
    expect(h.state.removed).toEqual([]);
  });

  it.each([
    ['the update fails', { data: null, error: { message: 'permission denied' } }, 'permission denied'],
    ['the hand is gone', { data: [], error: null }, 'This hand is no longer on the player.'],
  ])('when %s the new object is removed and the old one kept', async (_, update, message) => {
    h.state.update = update;
    await expect(setHandImage(new QueryClient(), USER, hand(OLD), PNG)).rejects.toThrow(message);
    expect(h.state.removed).toEqual([h.state.uploads]);
    expect(h.state.removed.flat()).not.toContain(OLD);
  });

  it('refuses a file that is not an image before uploading', async () => {
    await expect(setHandImage(new QueryClient(), USER, hand(OLD), BMP)).rejects.toThrow(
      'Use a PNG, JPEG, WebP or GIF image.',
    );
    expect(h.state.uploads).toEqual([]);
    expect(h.state.updates).toEqual([]);
  });
});
