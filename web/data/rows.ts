// Whole-table reads of the signed-in user's rows, paged past the backend's
// row cap and written through to the mirror.
import { cloudClient } from './cloudClient';
import { throwIfError } from './network';
import { selectAll } from './selectAll';
import { cacheResults } from './sync';
import type { RowOf, TableName } from './tables';

/**
 * Every row of `table` owned by `userId`, in the given column order (then by
 * id, so pages never overlap); the rows are also put into the mirror.
 */
export async function listOwnRows<T extends TableName>(
  table: T,
  userId: string,
  order: ReadonlyArray<{ column: string; ascending?: boolean }> = [],
): Promise<RowOf<T>[]> {
  const rows = await selectAll<RowOf<T>>(() => {
    let query = cloudClient.from(table).select('*').eq('user_id', userId);
    for (const { column, ascending = true } of order) query = query.order(column, { ascending });
    return query.order('id');
  });
  void cacheResults(table, rows as unknown as Record<string, unknown>[]);
  return rows;
}

/** Whether `userId` owns at least one row of `table`. */
export async function hasOwnRows(table: TableName, userId: string): Promise<boolean> {
  const result = await cloudClient.from(table).select('id').eq('user_id', userId).limit(1);
  throwIfError(result);
  return (result.data ?? []).length > 0;
}
