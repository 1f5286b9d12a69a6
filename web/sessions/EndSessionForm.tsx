import { useMemo, useRef, useState, type FormEvent } from 'react';
import { Plus } from 'lucide-react';
import {
  Button,
  cn,
  DialogHeader,
  DialogTitle,
  formatCurrency,
  formatStakes,
  Input,
  Select,
  Textarea,
  toDateKey,
} from '@/ui';
import type { LiveSession } from '@/data/liveSession';
import { localDb } from '@/data/localDb';
import { errorMessage } from '@/data/network';
import { useUiStore } from '@/data/uiStore';
import { nonPlaySiteIds } from './balanceRules';
import {
  buildEndRows,
  buildEndTimeEntry,
  endButtonLabel,
  endDurationMinutes,
  endKind,
  endTitle,
  formatEndDuration,
  liveTournaments,
  nettingNoteText,
  signedCurrency,
  unreportedCount,
  unreportedWarning,
  withExtraIds,
  type EndExtraEntry,
  type EndSave,
} from './live';
import {
  countOtherTimeEntries,
  upsertManyLocalFirst,
  useCategories,
  useNotify,
  useSiteCurrentBalance,
  useStakes,
  useUserId,
} from './queries';
import { customFieldValues, numberOrNull, numberOrZero } from './rules';
import { newTournamentDraft, tournamentNetForSite, tournamentToDraft } from './tournaments';
import { TournamentDraftRow, TournamentDraftSummary } from './TournamentDraftRow';
import type { SiteRow, TournamentDraft } from './types';
import { useAutoFill } from './useAutoFill';
import { CategorySelect, CustomFieldInput, ExtraSitePicker, Field, ReadOnlyBox, SubmitRow } from './widgets';

export const ENDING_REQUIRED = "Required — the site's balance now (type 0 if the site is empty).";

type ExtraRow = EndExtraEntry & { key: string };

export function EndSessionForm({
  session,
  sites,
  onSuccess,
}: {
  session: LiveSession;
  sites: readonly SiteRow[];
  onSuccess: () => void;
}) {
  const userId = useUserId();
  const notify = useNotify();
  const categories = useCategories().data ?? [];
  const stakes = useStakes().data ?? [];
  const { updateLiveSession, clearLiveSession } = useUiStore();
  const [ending, setEnding] = useState('');
  const [endCount, setEndCount] = useState('');
  const [directHands, setDirectHands] = useState('');
  const [stakeId, setStakeId] = useState('');
  const [notes, setNotes] = useState('');
  const [categoryId, setCategoryId] = useState(session.categoryId ?? '');
  const [customTexts, setCustomTexts] = useState<Record<string, string>>({});
  const [extras, setExtras] = useState<ExtraRow[]>(() =>
    (session.extraSites ?? []).map((x) => ({
      key: x.siteId,
      siteId: x.siteId,
      startingBalance: x.startingBalance,
      endingBalance: String(x.startingBalance),
      startingHandCount: x.startingHandCount,
      endingHandCount: '',
    })),
  );
  const [drafts, setDrafts] = useState<TournamentDraft[]>(() => liveTournaments(session).map(tournamentToDraft));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [showMissing, setShowMissing] = useState(false);
  const endingRef = useRef<HTMLInputElement>(null);

  const nonPlaySet = useMemo(() => nonPlaySiteIds(sites), [sites]);
  const kind = endKind(session, nonPlaySet.has(session.siteId));
  const activePlay = sites.filter((s) => s.is_active !== false && !nonPlaySet.has(s.id));
  const site = sites.find((s) => s.id === session.siteId);
  const customDefs = site?.custom_fields_schema ?? [];
  const missing = kind.cash && ending.trim() === '';
  const primaryNet = kind.tournament ? 0 : tournamentNetForSite(drafts, session.siteId);
  const raw = numberOrZero(ending) - session.startingBalance;
  const cashPnl = raw - primaryNet;
  const withSite = drafts.filter((d) => d.siteId).length;
  const extrasWithSite = extras.filter((x) => x.siteId).length;
  const rowCount = kind.nonPlay ? 1 : 1 + extrasWithSite + withSite;
  const unreported = unreportedCount(drafts);
  const [now] = useState(() => Date.now());
  const shownDuration = endDurationMinutes(session.startTime, now);
  const typed =
    [ending, endCount, directHands, stakeId, notes].some((v) => v !== '') ||
    Object.values(customTexts).some((v) => v !== '');

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (saving || !userId) return;
    if (missing) {
      setShowMissing(true);
      endingRef.current?.focus();
      return;
    }
    setSaving(true);
    setError(null);
    try {
      const endTime = new Date().toISOString();
      const duration = endDurationMinutes(session.startTime, Date.parse(endTime));
      const current = useUiStore.getState().liveSession?.endSave as EndSave | undefined;
      let endSave: EndSave = current ?? {
        primaryId: crypto.randomUUID(),
        timeEntryId: crypto.randomUUID(),
        sessionsSaved: false,
      };
      if (kind.cash)
        endSave = withExtraIds(
          endSave,
          extras.filter((x) => x.siteId).map((x) => x.siteId),
          () => crypto.randomUUID(),
        );
      updateLiveSession({ endSave });
      const form = {
        ending,
        endHandCount: endCount,
        directHands,
        stakeId,
        notes,
        categoryId,
        custom: customFieldValues(customDefs, customTexts),
        extras,
        drafts,
      };
      const rows = buildEndRows(session, form, { endSave, kind, base: Date.parse(endTime), endTime, userId, duration });
      if (!endSave.sessionsSaved) {
        await upsertManyLocalFirst('sessions', rows);
        endSave = { ...endSave, sessionsSaved: true };
        updateLiveSession({ endSave });
      }
      const queued = await localDb._sync_queue
        .where('recordId')
        .equals(endSave.primaryId)
        .filter((q) => q.tableName === 'sessions')
        .count();
      const date = toDateKey(new Date(session.startTime));
      const number = (await countOtherTimeEntries(userId, date, endSave.timeEntryId)) + 1;
      const entry = buildEndTimeEntry(session, {
        endSave,
        userId,
        number,
        endTime,
        duration,
        siteId: rows[0].site_id,
        categoryId,
      });
      await upsertManyLocalFirst('time_entries', [entry], { forceQueue: queued > 0 });
      clearLiveSession();
      notify(['sessions', 'time_entries']);
      onSuccess();
    } catch (err) {
      setError(errorMessage(err, 'Save failed'));
    } finally {
      setSaving(false);
    }
  }

  const tournamentBlock = !kind.nonPlay && (
    <div className="flex flex-col gap-2">
      {(kind.tournament || drafts.length > 0) && (
        <h3 className="text-sm font-semibold">
          {drafts.length} {drafts.length === 1 ? 'Tournament' : 'Tournaments'}
          {kind.cash && ' Played This Session'}
        </h3>
      )}
      {drafts.map((d, i) => (
        <TournamentDraftRow
          key={d.id}
          draft={d}
          index={i}
          sites={activePlay}
          showCashOut
          autoFocusCashOut={kind.tournament && i === 0}
          onChange={(next) => setDrafts((list) => list.map((x) => (x.id === next.id ? next : x)))}
          onRemove={
            kind.tournament && drafts.length === 1
              ? undefined
              : () => setDrafts((list) => list.filter((x) => x.id !== d.id))
          }
        />
      ))}
      <Button
        variant="outline"
        size="sm"
        className="self-start"
        onClick={() =>
          setDrafts((list) => [
            ...list,
            newTournamentDraft(list[list.length - 1]?.siteId ?? session.siteId, list[list.length - 1]?.buyIn ?? ''),
          ])
        }
      >
        <Plus className="h-4 w-4" /> {kind.cash ? 'Add a tournament played this session' : 'Add another tournament'}
      </Button>
      {drafts.length > 0 && <TournamentDraftSummary drafts={drafts} />}
      {kind.cash && drafts.length > 0 && (
        <p className="text-xs text-muted-foreground">
          Recorded as separate tournaments, shown as one session per site. Their net result is subtracted from the
          cash-game P&amp;L above, so each game type keeps only its own profit.
        </p>
      )}
      {unreportedWarning(unreported) && <p className="text-xs text-warning">{unreportedWarning(unreported)}</p>}
    </div>
  );

  return (
    <form
      onSubmit={submit}
      noValidate
      className="flex flex-col gap-4"
      data-unsaved={typed ? 'true' : undefined}
      data-testid="end-session-form"
    >
      <DialogHeader>
        <DialogTitle>{endTitle(session, kind, drafts, (session.extraSites ?? []).length)}</DialogTitle>
      </DialogHeader>
      {kind.tournament && tournamentBlock}
      {kind.cash && (
        <div className="flex flex-col gap-2">
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
            <ReadOnlyBox label="Starting Balance">{formatCurrency(session.startingBalance)}</ReadOnlyBox>
            <Field label="Ending Balance" htmlFor="ending_balance">
              <Input
                ref={endingRef}
                id="ending_balance"
                type="number"
                step="0.01"
                placeholder="0.00"
                autoFocus
                required
                aria-invalid={missing || undefined}
                value={ending}
                onChange={(e) => setEnding(e.target.value)}
              />
            </Field>
            <div className="flex min-w-0 flex-col gap-1.5">
              <span className="text-sm font-medium leading-none">
                {primaryNet === 0 ? 'Session P&L' : 'Cash Game P&L'}
              </span>
              <div
                className={cn(
                  'flex h-10 items-center rounded-md border px-3 text-sm font-medium',
                  missing ? 'text-muted-foreground' : cashPnl >= 0 ? 'text-success' : 'text-destructive',
                )}
                data-testid="cash-pnl"
              >
                {missing ? '—' : signedCurrency(cashPnl)}
              </div>
            </div>
          </div>
          {missing && (
            <p className={cn('text-xs', showMissing ? 'text-destructive' : 'text-muted-foreground')}>
              {ENDING_REQUIRED}
            </p>
          )}
          {!missing && drafts.length > 0 && (
            <p className="text-xs text-muted-foreground">
              The site&apos;s real balance now — tournament cash-outs included.
            </p>
          )}
          {!missing && nettingNoteText(raw, primaryNet) && (
            <p className="text-xs text-muted-foreground" data-testid="netting-note">
              {nettingNoteText(raw, primaryNet)}
            </p>
          )}
        </div>
      )}
      {kind.cash && tournamentBlock}
      <div className="grid grid-cols-2 gap-3">
        <ReadOnlyBox label="Duration">{formatEndDuration(shownDuration)}</ReadOnlyBox>
        <Field label="Category" note="(optional)" htmlFor="end-category">
          <CategorySelect id="end-category" categories={categories} value={categoryId} onChange={setCategoryId} />
        </Field>
      </div>
      {kind.cash && (
        <div className="flex flex-col gap-3">
          {extras.length > 0 && <h3 className="text-sm font-semibold">Additional Sites</h3>}
          {extras.map((x) => (
            <EndExtraSiteRow
              key={x.key}
              entry={x}
              sites={activePlay.filter(
                (s) => s.id === x.siteId || (s.id !== session.siteId && !extras.some((y) => y.siteId === s.id)),
              )}
              net={tournamentNetForSite(drafts, x.siteId)}
              recorded={(session.extraSites ?? []).some((r) => r.siteId === x.key)}
              onChange={(next) => setExtras((list) => list.map((y) => (y.key === x.key ? { ...next, key: x.key } : y)))}
              onRemove={() => setExtras((list) => list.filter((y) => y.key !== x.key))}
            />
          ))}
          <Button
            variant="outline"
            size="sm"
            className="self-start"
            onClick={() =>
              setExtras((list) => [
                ...list,
                {
                  key: crypto.randomUUID(),
                  siteId: '',
                  startingBalance: 0,
                  endingBalance: '0',
                  startingHandCount: null,
                  endingHandCount: '',
                },
              ])
            }
          >
            <Plus className="h-4 w-4" /> Add another site balance
          </Button>
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
            {session.startingHandCount !== null && (
              <ReadOnlyBox label="Starting Hand Count">{session.startingHandCount.toLocaleString()}</ReadOnlyBox>
            )}
            <Field label="Ending Hand Count" note="(optional)" htmlFor="end-hand-count">
              <Input id="end-hand-count" type="number" value={endCount} onChange={(e) => setEndCount(e.target.value)} />
            </Field>
            {session.startingHandCount !== null ? (
              <ReadOnlyBox label="Hands Played">
                {numberOrNull(endCount) === null
                  ? '—'
                  : Math.max(0, (numberOrNull(endCount) ?? 0) - session.startingHandCount).toLocaleString()}
              </ReadOnlyBox>
            ) : (
              <Field label="Hands Played" note="(optional, direct entry)" htmlFor="end-direct-hands">
                <Input
                  id="end-direct-hands"
                  type="number"
                  value={directHands}
                  onChange={(e) => setDirectHands(e.target.value)}
                />
              </Field>
            )}
          </div>
          <Field label="Stakes" note="(optional)" htmlFor="end-stakes">
            <Select id="end-stakes" value={stakeId} onChange={(e) => setStakeId(e.target.value)}>
              <option value="">Select...</option>
              {stakes.map((s) => (
                <option key={s.id} value={s.id}>
                  {formatStakes(s)}
                </option>
              ))}
            </Select>
          </Field>
        </div>
      )}
      {customDefs.length > 0 && (
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
          {customDefs.map((def) => {
            const id = `end-custom-${def.key}`;
            const value = customTexts[def.key] ?? '';
            const set = (t: string) => setCustomTexts((c) => ({ ...c, [def.key]: t }));
            return <CustomFieldInput key={def.key} def={def} id={id} value={value} onChange={set} />;
          })}
        </div>
      )}
      <Field label="Notes" note="(optional)" htmlFor="end-notes">
        <Textarea id="end-notes" value={notes} onChange={(e) => setNotes(e.target.value)} />
      </Field>
      <SubmitRow
        destructive
        disabled={saving || missing || (kind.tournament && withSite === 0)}
        error={error && `Error: ${error}`}
      >
        {endButtonLabel({ saving, kind, entriesWithSite: withSite, rowCount })}
      </SubmitRow>
    </form>
  );
}

function EndExtraSiteRow({
  entry,
  sites,
  net,
  recorded,
  onChange,
  onRemove,
}: {
  entry: EndExtraEntry;
  sites: readonly SiteRow[];
  net: number;
  recorded: boolean;
  onChange: (e: EndExtraEntry) => void;
  onRemove: () => void;
}) {
  const site = sites.find((s) => s.id === entry.siteId);
  const balance = useSiteCurrentBalance(site, !!site && !recorded).data;
  useAutoFill(recorded ? '' : entry.siteId, balance ? String(balance.currentBalance) : null, entry.endingBalance, (t) =>
    onChange({
      ...entry,
      startingBalance: Number(t),
      endingBalance: t,
      startingHandCount: balance?.lastEndingHandCount ?? null,
    }),
  );
  const rawChange = numberOrZero(entry.endingBalance) - entry.startingBalance;
  const end = numberOrNull(entry.endingHandCount);
  return (
    <div className="flex flex-col gap-2 rounded-md border p-3" data-testid="end-extra-row">
      <ExtraSitePicker
        label="Additional site"
        sites={sites}
        value={entry.siteId}
        onSite={(siteId) => onChange({ ...entry, siteId, startingBalance: 0, endingBalance: '0' })}
        onRemove={onRemove}
      />
      {entry.siteId && (
        <>
          <div className="grid grid-cols-3 gap-3">
            <ReadOnlyBox label="Starting">{formatCurrency(entry.startingBalance)}</ReadOnlyBox>
            <Field label="Ending" htmlFor={`end-extra-${entry.siteId}`}>
              <Input
                id={`end-extra-${entry.siteId}`}
                type="number"
                step="0.01"
                value={entry.endingBalance}
                onChange={(e) => onChange({ ...entry, endingBalance: e.target.value })}
              />
            </Field>
            <ReadOnlyBox label="P&L">{signedCurrency(rawChange - net)}</ReadOnlyBox>
          </div>
          {nettingNoteText(rawChange, net) && (
            <p className="text-xs text-muted-foreground">{nettingNoteText(rawChange, net)}</p>
          )}
          <div className="grid grid-cols-3 gap-3">
            <ReadOnlyBox label="Starting Hand Count">{entry.startingHandCount ?? '—'}</ReadOnlyBox>
            <Field label="Ending Hand Count" note="(opt)" htmlFor={`end-extra-hands-${entry.siteId}`}>
              <Input
                id={`end-extra-hands-${entry.siteId}`}
                type="number"
                value={entry.endingHandCount}
                onChange={(e) => onChange({ ...entry, endingHandCount: e.target.value })}
              />
            </Field>
            <ReadOnlyBox label="Hands">
              {entry.startingHandCount !== null && end !== null ? Math.max(0, end - entry.startingHandCount) : '—'}
            </ReadOnlyBox>
          </div>
        </>
      )}
    </div>
  );
}
