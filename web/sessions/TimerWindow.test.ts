import { describe, expect, it } from 'vitest';
import { readLivePayload } from './TimerWindow';

describe('live-session broadcasts the timer accepts', () => {
  const record = { siteId: 'a', startTime: '2026-03-07T20:00:00.000Z' };
  it.each([
    ['null (the session ended)', null, null],
    ['a record with a start time', record, record],
    ['a record without a start time', { siteId: 'a' }, undefined],
    ['a start time that is not text', { startTime: 5 }, undefined],
    ['a text', 'ended', undefined],
    ['nothing', undefined, undefined],
  ])('%s', (_, payload, out) => expect(readLivePayload(payload)).toEqual(out));
});
