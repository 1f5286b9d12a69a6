import { useEffect, useRef } from 'react';
import { RotateCcw, X } from 'lucide-react';
import { Button, cn, formatCurrency, Input, Select } from '@/ui';
import { numberOrZero, signedCurrencyText } from './rules';
import { isReported, profitTextClass, summarizeDrafts } from './tournaments';
import type { SiteRow, TournamentDraft } from './types';
import { BuyInInput, Field } from './widgets';

export interface TournamentDraftRowProps {
  draft: TournamentDraft;
  index: number;
  sites: readonly SiteRow[];
  showCashOut: boolean;
  onChange: (draft: TournamentDraft) => void;
  onRemove?: () => void;
  onRebuy?: () => void;
  autoFocusCashOut?: boolean;
}

export function TournamentDraftRow({
  draft,
  index,
  sites,
  showCashOut,
  onChange,
  onRemove,
  onRebuy,
  autoFocusCashOut,
}: TournamentDraftRowProps) {
  const active = sites.filter((s) => s.is_active !== false);
  const own =
    draft.siteId && !active.some((s) => s.id === draft.siteId) ? sites.find((s) => s.id === draft.siteId) : undefined;
  const reported = isReported(draft);
  const cashOutRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (autoFocusCashOut && draft.siteId) cashOutRef.current?.focus();
  }, [autoFocusCashOut, draft.siteId]);
  const pnl = numberOrZero(draft.cashOut) - numberOrZero(draft.buyIn);
  const idBase = `tournament-${draft.id}`;
  return (
    <div className="flex flex-col gap-3 rounded-md border p-3" data-testid="tournament-row">
      <div className="flex items-center gap-2">
        <span className="w-7 shrink-0 text-sm font-medium text-muted-foreground">#{index + 1}</span>
        <Select
          aria-label={`Site of tournament ${index + 1}`}
          className="min-w-0 flex-1"
          value={draft.siteId}
          onChange={(e) => onChange({ ...draft, siteId: e.target.value })}
        >
          <option value="">Select site...</option>
          {own && <option value={own.id}>{own.name}</option>}
          {active.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </Select>
        {showCashOut && (
          <span
            className={cn(
              'shrink-0 rounded-full px-2 py-0.5 text-xs',
              reported ? 'bg-success/15 text-success' : 'bg-muted text-muted-foreground',
            )}
          >
            {reported ? 'Reported' : 'Running'}
          </span>
        )}
        {onRebuy && draft.siteId && (
          <Button
            variant="outline"
            size="sm"
            className="h-8 shrink-0 px-2"
            title={
              reported
                ? 'Add another entry with the same site and buy-in'
                : 'Record this entry as busted ($0 cash-out) and add another with the same site and buy-in'
            }
            onClick={onRebuy}
          >
            <RotateCcw className="h-3.5 w-3.5" /> Rebuy
          </Button>
        )}
        {onRemove && (
          <Button
            variant="ghost"
            size="icon"
            className={cn('h-8 w-8 shrink-0', !onRebuy && 'ml-auto')}
            aria-label={`Remove tournament ${index + 1}`}
            onClick={onRemove}
          >
            <X className="h-4 w-4" />
          </Button>
        )}
      </div>
      {draft.siteId && (
        <div className={cn('grid gap-3', showCashOut ? 'grid-cols-2 sm:grid-cols-3' : 'grid-cols-1')}>
          <Field label="Buy-in" htmlFor={`${idBase}-buyin`}>
            <BuyInInput
              id={`${idBase}-buyin`}
              value={draft.buyIn}
              onChange={(buyIn) => onChange({ ...draft, buyIn })}
            />
          </Field>
          {showCashOut && (
            <>
              <Field label="Cash-out" htmlFor={`${idBase}-cashout`}>
                <Input
                  ref={cashOutRef}
                  id={`${idBase}-cashout`}
                  type="number"
                  step="0.01"
                  placeholder="—"
                  value={draft.cashOut}
                  onChange={(e) => onChange({ ...draft, cashOut: e.target.value })}
                />
              </Field>
              <div className="flex min-w-0 flex-col gap-1.5">
                <span className="text-sm font-medium leading-none">P&amp;L</span>
                <div
                  className={cn(
                    'flex h-10 items-center rounded-md border px-3 text-sm font-medium',
                    reported ? profitTextClass(pnl) : 'text-muted-foreground',
                  )}
                >
                  {reported ? signedCurrencyText(pnl, formatCurrency) : '—'}
                </div>
              </div>
            </>
          )}
        </div>
      )}
    </div>
  );
}

export function TournamentDraftSummary({ drafts }: { drafts: readonly TournamentDraft[] }) {
  const s = summarizeDrafts(drafts);
  const figure = (label: string, value: string, cls?: string) => (
    <div className="flex min-w-0 flex-col gap-0.5">
      <span className="text-xs text-muted-foreground">{label}</span>
      <span className={cn('text-sm font-semibold', cls)}>{value}</span>
    </div>
  );
  return (
    <div className="grid grid-cols-3 gap-3 rounded-md border bg-muted/30 p-3" data-testid="tournament-summary">
      {figure('Total Buy-ins', formatCurrency(s.buyIn))}
      {figure('Cashed Out', formatCurrency(s.cashOut))}
      {figure(
        s.pendingCount > 0 ? `P&L (${s.pendingCount} running)` : 'P&L',
        signedCurrencyText(s.profit, formatCurrency),
        profitTextClass(s.profit),
      )}
    </div>
  );
}
