// The import's writes, straight to the backend.
import { cloudClient } from '@/data/cloudClient';
import { throwIfError } from '@/data/network';
import type { ImportWrites } from './importRun';

export function importWrites(userId: string): ImportWrites {
  return {
    async upsertSite(row) {
      const result = await cloudClient
        .from('poker_sites')
        .upsert(row, { onConflict: 'user_id,slug' })
        .select('id')
        .single();
      throwIfError(result);
      return result.data as { id: string };
    },
    async insertSessions(rows) {
      throwIfError(await cloudClient.from('sessions').insert(rows));
    },
    async upsertSnapshots(rows) {
      throwIfError(await cloudClient.from('daily_snapshots').upsert(rows, { onConflict: 'user_id,snapshot_date' }));
    },
    async insertTimeEntries(rows) {
      throwIfError(await cloudClient.from('time_entries').insert(rows));
    },
    async listSites() {
      const result = await cloudClient.from('poker_sites').select('id, name').eq('user_id', userId);
      throwIfError(result);
      return (result.data ?? []) as { id: string; name: string }[];
    },
  };
}
