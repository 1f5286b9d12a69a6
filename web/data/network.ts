/**
 * True for a failure where no response arrived: the `TypeError` that fetch
 * raises, or a backend result (or error) whose `status` is 0.
 */
export function isNetworkError(x: unknown): boolean {
  if (x instanceof TypeError) return true;
  return typeof x === 'object' && x !== null && (x as { status?: unknown }).status === 0;
}

/** A backend error as a thrown value: its message, plus `code` and `status` when known. */
export class BackendError extends Error {
  readonly code?: string;
  readonly status?: number;
  constructor(message: string, code?: string, status?: number) {
    super(message);
    this.name = 'BackendError';
    if (code) this.code = code;
    if (status !== undefined) this.status = status;
  }
}

interface ResultLike {
  error: { message?: string; code?: string } | null;
  status?: number;
}

/** Turns the error of a backend result into a thrown `BackendError`. */
export function throwIfError(result: ResultLike): void {
  const { error } = result;
  if (!error) return;
  throw new BackendError(error.message || 'Unknown error', error.code || undefined, result.status);
}

export function errorMessage(err: unknown, fallback: string): string {
  if (err && typeof err === 'object' && 'message' in err) {
    const m = (err as { message?: unknown }).message;
    if (typeof m === 'string' && m !== '') return m;
  }
  return fallback;
}
