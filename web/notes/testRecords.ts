// Player and note records for tests: every column filled with a neutral value.

import type { PlayerNoteRecord, PlayerRecord } from './vocab';

export function playerRecord(fields: Partial<PlayerRecord> = {}): PlayerRecord {
  return {
    id: 'p',
    user_id: 'u',
    name: 'Bob',
    aliases: [],
    site_id: null,
    stake_id: null,
    player_type: null,
    color: null,
    tags: [],
    summary: null,
    is_starred: false,
    created_at: '',
    updated_at: '',
    ...fields,
  };
}

export function noteRecord(fields: Partial<PlayerNoteRecord> = {}): PlayerNoteRecord {
  return {
    id: 'n',
    user_id: 'u',
    player_id: 'p',
    note_date: '2026-01-01',
    stake_id: null,
    tags: [],
    body: '',
    is_pinned: false,
    pot_type: null,
    line: null,
    created_at: '',
    updated_at: '',
    ...fields,
  };
}
