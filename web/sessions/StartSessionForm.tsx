import { useMemo, useState, type FormEvent } from 'react';
import { Plus } from 'lucide-react';
import { Button, cn, DialogHeader, DialogTitle, formatCurrency, Input, Select } from '@/ui';
import { useUiStore } from '@/data/uiStore';
import { nonPlaySiteIds } from './balanceRules';
import { buildLiveSessionFields, type StartExtraEntry } from './live';
import { useCategories, useSiteCurrentBalance } from './queries';
import { NON_PLAY_TEXT } from './SessionForm';
import { newTournamentDraft } from './tournaments';
import { TournamentDraftRow } from './TournamentDraftRow';
import type { SiteRow, TournamentDraft } from './types';
import { useAutoFill } from './useAutoFill';
import { BuyInInput, CategorySelect, Field, ExtraSitePicker } from './widgets';

const countText = (n: number | null | undefined) => (n === null || n === undefined ? null : String(n));

export function StartSessionForm({
  sites,
  defaultSiteId,
  onStarted,
}: {
  sites: readonly SiteRow[];
  defaultSiteId?: string;
  onStarted: () => void;
}) {
  const categories = useCategories().data ?? [];
  const { lastGameType, setLastGameType, startLiveSession } = useUiStore();
  const [siteId, setSiteId] = useState(() =>
    defaultSiteId && sites.some((s) => s.id === defaultSiteId && s.is_active !== false) ? defaultSiteId : '',
  );
  const [gameType, setGameType] = useState(lastGameType);
  const [amount, setAmount] = useState('');
  const [handCount, setHandCount] = useState('');
  const [categoryId, setCategoryId] = useState('');
  const [extras, setExtras] = useState<StartExtraEntry[]>([]);
  const [drafts, setDrafts] = useState<TournamentDraft[]>([]);
  const [dirty, setDirty] = useState(false);

  const nonPlaySet = useMemo(() => nonPlaySiteIds(sites), [sites]);
  const site = sites.find((s) => s.id === siteId);
  const nonPlay = !!site && nonPlaySet.has(site.id);
  const tournament = !nonPlay && gameType === 'tournament';
  const cash = !nonPlay && !tournament;
  const active = sites.filter((s) => s.is_active !== false);
  const playSites = active.filter((s) => !nonPlaySet.has(s.id));

  const balance = useSiteCurrentBalance(site, cash).data;
  const key = cash ? siteId : '';
  const balanceText = balance ? String(balance.currentBalance) : null;
  const countFromBalance = countText(balance?.lastEndingHandCount);
  useAutoFill(key, balanceText, amount, setAmount);
  useAutoFill(key, countFromBalance, handCount, setHandCount);
  const amountFilled = !!key && balanceText !== null && amount === balanceText;
  const countFilled = !!key && countFromBalance !== null && handCount === countFromBalance;

  const change =
    <T,>(fn: (v: T) => void) =>
    (v: T) => {
      fn(v);
      setDirty(true);
    };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!siteId) return;
    startLiveSession(
      buildLiveSessionFields({ siteId, gameType, amount, handCount, categoryId, extras, drafts }, sites, nonPlay),
    );
    if (!nonPlay) setLastGameType(gameType);
    onStarted();
  };

  const usedByExtras = new Set(extras.map((x) => x.siteId).filter(Boolean));
  return (
    <form
      onSubmit={submit}
      className="flex flex-col gap-4"
      data-unsaved={dirty ? 'true' : undefined}
      data-testid="start-session-form"
    >
      <DialogHeader>
        <DialogTitle>Start Live Session</DialogTitle>
      </DialogHeader>
      {!nonPlay && (
        <div className="grid grid-cols-2 gap-1 rounded-md bg-muted p-1" role="group" aria-label="Game type">
          {(['cash', 'tournament'] as const).map((g) => (
            <button
              key={g}
              type="button"
              aria-pressed={gameType === g}
              onClick={() => {
                setGameType(g);
                setDirty(true);
              }}
              className={cn(
                'h-8 cursor-pointer rounded text-sm font-medium',
                gameType === g
                  ? 'bg-primary text-primary-foreground shadow'
                  : 'text-muted-foreground hover:text-foreground',
              )}
            >
              {g === 'cash' ? 'Cash Game' : 'Tournament'}
            </button>
          ))}
        </div>
      )}
      <Field label="Site" htmlFor="start-site">
        <Select id="start-site" value={siteId} onChange={(e) => change(setSiteId)(e.target.value)}>
          <option value="">Select a site...</option>
          {active
            .filter((s) => !usedByExtras.has(s.id))
            .map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
        </Select>
      </Field>
      {nonPlay && <p className="rounded-md border border-dashed p-3 text-sm text-muted-foreground">{NON_PLAY_TEXT}</p>}
      {cash && site && (
        <div className="flex flex-col gap-3">
          {balance && (
            <p className="text-sm text-muted-foreground">
              Current site balance:{' '}
              <span className="font-medium text-foreground">{formatCurrency(balance.currentBalance)}</span>
            </p>
          )}
          <div className="grid grid-cols-2 gap-3">
            <Field label="Starting Balance" note={amountFilled ? '(auto-filled)' : undefined} htmlFor="start-amount">
              <Input
                id="start-amount"
                type="number"
                step="0.01"
                placeholder="0.00"
                value={amount}
                onChange={(e) => change(setAmount)(e.target.value)}
              />
            </Field>
            <Field
              label="Starting Hand Count"
              note={countFilled ? '(auto-filled)' : '(optional)'}
              htmlFor="start-hands"
            >
              <Input
                id="start-hands"
                type="number"
                placeholder="0"
                value={handCount}
                onChange={(e) => change(setHandCount)(e.target.value)}
              />
            </Field>
          </div>
          {extras.length > 0 && <h3 className="text-sm font-semibold">Additional Sites</h3>}
          {extras.map((x) => (
            <StartExtraSiteRow
              key={x.id}
              entry={x}
              sites={playSites.filter((s) => s.id === x.siteId || (s.id !== siteId && !usedByExtras.has(s.id)))}
              onChange={(next) => change(setExtras)(extras.map((y) => (y.id === next.id ? next : y)))}
              onRemove={() => change(setExtras)(extras.filter((y) => y.id !== x.id))}
            />
          ))}
          <Button
            variant="outline"
            size="sm"
            className="self-start"
            onClick={() =>
              change(setExtras)([...extras, { id: crypto.randomUUID(), siteId: '', balance: '', handCount: '' }])
            }
          >
            <Plus className="h-4 w-4" /> Add another site
          </Button>
        </div>
      )}
      {tournament && site && (
        <div className="flex flex-col gap-3">
          <Field label="Buy-in" htmlFor="start-buyin">
            <BuyInInput id="start-buyin" value={amount} onChange={change(setAmount)} />
          </Field>
          {drafts.length > 0 && <h3 className="text-sm font-semibold">Additional Tournaments</h3>}
          {drafts.map((d, i) => (
            <TournamentDraftRow
              key={d.id}
              draft={d}
              index={i + 1}
              sites={playSites}
              showCashOut={false}
              onChange={(next) => change(setDrafts)(drafts.map((x) => (x.id === next.id ? next : x)))}
              onRemove={() => change(setDrafts)(drafts.filter((x) => x.id !== d.id))}
            />
          ))}
          <Button
            variant="outline"
            size="sm"
            className="self-start"
            onClick={() => change(setDrafts)([...drafts, newTournamentDraft(siteId)])}
          >
            <Plus className="h-4 w-4" /> Add another tournament
          </Button>
        </div>
      )}
      <Field label="Category" note="(optional)" htmlFor="start-category">
        <CategorySelect
          id="start-category"
          categories={categories}
          value={categoryId}
          onChange={change(setCategoryId)}
        />
      </Field>
      <div className="flex justify-end">
        <Button type="submit" disabled={!siteId}>
          Start Session
        </Button>
      </div>
    </form>
  );
}

function StartExtraSiteRow({
  entry,
  sites,
  onChange,
  onRemove,
}: {
  entry: StartExtraEntry;
  sites: readonly SiteRow[];
  onChange: (e: StartExtraEntry) => void;
  onRemove: () => void;
}) {
  const site = sites.find((s) => s.id === entry.siteId);
  const balance = useSiteCurrentBalance(site, !!site).data;
  useAutoFill(entry.siteId, balance ? String(balance.currentBalance) : null, entry.balance, (t) => {
    const count = balance?.lastEndingHandCount;
    onChange({
      ...entry,
      balance: t,
      handCount: entry.handCount === '' && count != null ? String(count) : entry.handCount,
    });
  });
  return (
    <div className="flex flex-col gap-2 rounded-md border p-3" data-testid="start-extra-row">
      <ExtraSitePicker
        label="Additional site"
        sites={sites}
        value={entry.siteId}
        onSite={(siteId) => onChange({ ...entry, siteId, balance: '', handCount: '' })}
        onRemove={onRemove}
      />
      {entry.siteId && (
        <div className="grid grid-cols-2 gap-3">
          <Field label="Starting Balance" htmlFor={`start-extra-${entry.id}`}>
            <Input
              id={`start-extra-${entry.id}`}
              type="number"
              step="0.01"
              placeholder="0.00"
              value={entry.balance}
              onChange={(e) => onChange({ ...entry, balance: e.target.value })}
            />
          </Field>
          <Field label="Starting Hand Count" note="(optional)" htmlFor={`start-extra-hands-${entry.id}`}>
            <Input
              id={`start-extra-hands-${entry.id}`}
              type="number"
              placeholder="0"
              value={entry.handCount}
              onChange={(e) => onChange({ ...entry, handCount: e.target.value })}
            />
          </Field>
        </div>
      )}
    </div>
  );
}
