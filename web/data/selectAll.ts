import { throwIfError } from './network';

/**
 * The backend answers at most a fixed number of rows per request and cuts
 * the rest silently (1,000 on the hosted service). Reads that may pass that
 * number page with `.range()` at this size, which must not exceed the
 * backend's cap.
 */
export const PAGE_SIZE = 1000;

export interface RangeResult<T> {
  data: T[] | null;
  error: { message: string; code?: string } | null;
  status?: number;
}

export interface RangeableQuery<T> {
  range(from: number, to: number): PromiseLike<RangeResult<T>>;
}

/**
 * Reads every row of a query, one page after another until a short page.
 * `makeQuery` builds the query afresh for each page; its order must be total
 * (end it in `id`), or rows can repeat or go missing between pages. A failed
 * page throws the backend's message (with `code` and `status`).
 *
 *   selectAll(() => cloudClient.from('sessions').select('*').eq('user_id', uid)
 *     .order('session_date', { ascending: false }).order('id'))
 */
export async function selectAll<T>(
  makeQuery: () => RangeableQuery<T>,
  options: { pageSize?: number } = {},
): Promise<T[]> {
  const pageSize = options.pageSize ?? PAGE_SIZE;
  const rows: T[] = [];
  for (let from = 0; ; from += pageSize) {
    const result = await makeQuery().range(from, from + pageSize - 1);
    throwIfError(result);
    const page = result.data ?? [];
    rows.push(...page);
    if (page.length < pageSize) return rows;
  }
}
