import { useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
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
import { errorMessage } from '@/data/network';
import { useUiStore } from '@/data/uiStore';
import { nonPlaySiteIds } from './balanceRules';
import { sessionWrites, useCategories, useNotify, useSiteCurrentBalance, useStakes, useUserId } from './queries';
import {
  amountPnl,
  buildExtraRows,
  buildSessionRow,
  customFieldValues,
  extraRowHands,
  extrasWithSite,
  initialFormValues,
  logButtonLabel,
  newExtraEntry,
  numberOrNull,
  openGameType,
  validateSessionForm,
  type ExtraEntry,
  type FormErrors,
  type FormGameType,
  type SessionFormValues,
} from './rules';
import { newSaveAttempt, saveEditedSession, saveNewSession, type SaveAttempt } from './save';
import type { SessionRow, SiteRow } from './types';
import { useAutoFill } from './useAutoFill';
import {
  BuyInInput,
  CategorySelect,
  CustomFieldInput,
  Field,
  PnlBox,
  ReadOnlyBox,
  siteOptions,
  ExtraSitePicker,
  SubmitRow,
} from './widgets';

export const NON_PLAY_TEXT =
  "Non-play activity — only the time is recorded. It won't count toward hours played or hourly.";
const LOW_COUNT_WARNING = 'Ending hand count is lower than starting — hands played will be recorded as 0.';

const newId = () => crypto.randomUUID();
const countText = (n: number | null | undefined) => (n === null || n === undefined ? null : String(n));

export interface SessionFormProps {
  sites: readonly SiteRow[];
  defaultSiteId?: string;
  session?: SessionRow;
  onSuccess: () => void;
}

export function SessionForm({ sites, defaultSiteId, session, onSuccess }: SessionFormProps) {
  const isEdit = !!session;
  const userId = useUserId();
  const notify = useNotify();
  const categoriesData = useCategories().data;
  const stakesData = useStakes().data;
  const categories = useMemo(() => categoriesData ?? [], [categoriesData]);
  const stakes = useMemo(() => stakesData ?? [], [stakesData]);
  const { lastGameType, lastSiteId, lastStakeId, setLastGameType, setLastSiteId, setLastStakeId } = useUiStore();

  const [values, setValues] = useState<SessionFormValues>(() =>
    initialFormValues(session, defaultSiteId, { lastSiteId, lastStakeId }, sites, stakes, toDateKey()),
  );
  const [gameType, setGameType] = useState<FormGameType>(() => openGameType(session, lastGameType));
  const [extras, setExtras] = useState<ExtraEntry[]>([]);
  const [customTexts, setCustomTexts] = useState<Record<string, string>>(() => {
    const out: Record<string, string> = {};
    for (const [k, v] of Object.entries(session?.custom_fields ?? {}))
      out[k] = v === null || v === undefined ? '' : String(v);
    return out;
  });
  const [errors, setErrors] = useState<FormErrors>({});
  const [saveError, setSaveError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [dirty, setDirty] = useState(false);
  const attempt = useRef<SaveAttempt | null>(null);

  const set = (patch: Partial<SessionFormValues>) => {
    setValues((v) => ({ ...v, ...patch }));
    setDirty(true);
  };

  const nonPlaySet = useMemo(() => nonPlaySiteIds(sites), [sites]);
  const site = sites.find((s) => s.id === values.site_id);
  const nonPlay = !!site && nonPlaySet.has(site.id);
  const tournament = gameType === 'tournament' && !nonPlay;
  const cash = !tournament && !nonPlay;
  const playSites = sites.filter((s) => !nonPlaySet.has(s.id));
  const activeSites = sites.filter((s) => s.is_active !== false);

  // Auto-fill of a new cash session on a play site.
  const autoFillOn = !isEdit && cash && !!site;
  const balance = useSiteCurrentBalance(site, autoFillOn).data;
  const balanceKey = autoFillOn ? values.site_id : '';
  const balanceText = balance ? String(balance.currentBalance) : null;
  const countFromBalance = countText(balance?.lastEndingHandCount);
  useAutoFill(balanceKey, balanceText, values.starting_balance, (t) =>
    setValues((v) => ({ ...v, starting_balance: t })),
  );
  useAutoFill(balanceKey, countFromBalance, values.starting_hand_count, (t) =>
    setValues((v) => ({ ...v, starting_hand_count: t })),
  );
  const startFilled = autoFillOn && balanceText !== null && values.starting_balance === balanceText;
  const countFilled = autoFillOn && countFromBalance !== null && values.starting_hand_count === countFromBalance;

  const switchGame = (g: FormGameType) => {
    setGameType(g);
    setExtras([]);
    setDirty(true);
    if (!isEdit) setLastGameType(g);
  };

  const withSite = extrasWithSite(extras).length;
  const startCount = numberOrNull(values.starting_hand_count);
  const endCount = numberOrNull(values.ending_hand_count);
  const customDefs = site?.custom_fields_schema ?? [];

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (saving) return;
    const errs = validateSessionForm(values, { nonPlay });
    setErrors(errs);
    if (Object.keys(errs).length > 0 || !userId) return;
    setSaving(true);
    setSaveError(null);
    try {
      const row = buildSessionRow(values, {
        userId,
        nonPlay,
        gameType,
        custom: customFieldValues(customDefs, customTexts),
      });
      if (session) {
        await saveEditedSession(sessionWrites, (attempt.current ??= newSaveAttempt(newId)), {
          userId,
          rowId: session.id,
          changes: row,
        });
      } else {
        const extraRows = nonPlay ? [] : buildExtraRows(extras, row, { gameType, groupId: null });
        const withSiteList = nonPlay ? [] : extrasWithSite(extras);
        if (row.stake_id) setLastStakeId(row.stake_id);
        setLastSiteId(row.site_id);
        await saveNewSession(sessionWrites, (attempt.current ??= newSaveAttempt(newId)), {
          userId,
          row,
          extras: withSiteList.map((x, i) => ({ entryId: x.id, row: extraRows[i] })),
          needsGroup: tournament && withSiteList.length >= 1,
          newId,
        });
      }
      notify(['sessions', 'time_entries']);
      onSuccess();
    } catch (err) {
      setSaveError(errorMessage(err, 'Save failed'));
    } finally {
      setSaving(false);
    }
  }

  const siteChoices = siteOptions(activeSites, sites, values.site_id);
  const usedByForm = new Set([values.site_id, ...extras.map((x) => x.siteId)].filter(Boolean));

  return (
    <form
      onSubmit={submit}
      noValidate
      className="flex flex-col gap-4"
      data-unsaved={dirty ? 'true' : undefined}
      data-testid="session-form"
    >
      <DialogHeader>
        <DialogTitle>{isEdit ? 'Edit Session' : 'Log Session'}</DialogTitle>
      </DialogHeader>

      {!nonPlay && (
        <div className="grid grid-cols-2 gap-1 rounded-md bg-muted p-1" role="group" aria-label="Game type">
          {(['cash', 'tournament'] as const).map((g) => (
            <button
              key={g}
              type="button"
              aria-pressed={gameType === g}
              onClick={() => switchGame(g)}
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

      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        <Field label="Site" htmlFor="session-site" error={errors.site_id}>
          <Select id="session-site" value={values.site_id} onChange={(e) => set({ site_id: e.target.value })}>
            <option value="">Select a site...</option>
            {siteChoices.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </Select>
        </Field>
        <Field label="Date" htmlFor="session-date" error={errors.session_date}>
          <Input
            id="session-date"
            type="date"
            value={values.session_date}
            onChange={(e) => set({ session_date: e.target.value })}
          />
        </Field>
      </div>

      {nonPlay ? (
        <p className="rounded-md border border-dashed p-3 text-sm text-muted-foreground">{NON_PLAY_TEXT}</p>
      ) : (
        <div className="flex flex-col gap-2">
          {autoFillOn && balance && (
            <p className="text-sm text-muted-foreground">
              Current site balance{' '}
              <span className="font-medium text-foreground">{formatCurrency(balance.currentBalance)}</span>
            </p>
          )}
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
            {tournament ? (
              <>
                <Field label="Buy-in" htmlFor="starting_balance" error={errors.starting_balance}>
                  <BuyInInput
                    id="starting_balance"
                    value={values.starting_balance}
                    placeholder=""
                    invalid={!!errors.starting_balance}
                    onChange={(t) => set({ starting_balance: t })}
                  />
                </Field>
                <Field label="Cash-out" htmlFor="ending_balance" error={errors.ending_balance}>
                  <Input
                    id="ending_balance"
                    type="number"
                    step="0.01"
                    autoFocus={!isEdit}
                    value={values.ending_balance}
                    onChange={(e) => set({ ending_balance: e.target.value })}
                  />
                </Field>
              </>
            ) : (
              <>
                <Field
                  label="Starting Balance"
                  note={startFilled ? '(auto-filled)' : undefined}
                  htmlFor="starting_balance"
                  error={errors.starting_balance}
                >
                  <Input
                    id="starting_balance"
                    type="number"
                    step="0.01"
                    value={values.starting_balance}
                    onChange={(e) => set({ starting_balance: e.target.value })}
                  />
                </Field>
                <Field label="Ending Balance" htmlFor="ending_balance" error={errors.ending_balance}>
                  <Input
                    id="ending_balance"
                    type="number"
                    step="0.01"
                    autoFocus={!isEdit}
                    value={values.ending_balance}
                    onChange={(e) => set({ ending_balance: e.target.value })}
                  />
                </Field>
              </>
            )}
            <PnlBox label="Session P&L" value={amountPnl(values.starting_balance, values.ending_balance)} />
          </div>
        </div>
      )}

      {categories.length > 0 && (
        <Field label="Category" note="(optional)" htmlFor="session-category">
          <CategorySelect
            id="session-category"
            categories={categories}
            value={values.category_id}
            onChange={(id) => set({ category_id: id })}
          />
        </Field>
      )}

      {!isEdit && cash && (
        <div className="flex flex-col gap-2">
          {extras.length > 0 && <h3 className="text-sm font-semibold">Additional Sites</h3>}
          {extras.map((x) => (
            <ExtraSiteRow
              key={x.id}
              entry={x}
              sites={playSites.filter((s) => s.is_active !== false)}
              allSites={sites}
              usedSiteIds={[...usedByForm].filter((id) => id !== x.siteId)}
              onChange={(next) => setExtras((list) => list.map((y) => (y.id === next.id ? next : y)))}
              onRemove={() => setExtras((list) => list.filter((y) => y.id !== x.id))}
            />
          ))}
          <Button
            variant="outline"
            size="sm"
            className="self-start"
            onClick={() => setExtras((l) => [...l, newExtraEntry(newId)])}
          >
            <Plus className="h-4 w-4" /> Add another site balance
          </Button>
        </div>
      )}

      {!isEdit && tournament && (
        <div className="flex flex-col gap-2">
          {extras.length > 0 && <h3 className="text-sm font-semibold">Additional Tournaments</h3>}
          {extras.map((x) => (
            <ExtraTournamentRow
              key={x.id}
              entry={x}
              sites={playSites.filter((s) => s.is_active !== false)}
              onChange={(next) => setExtras((list) => list.map((y) => (y.id === next.id ? next : y)))}
              onRemove={() => setExtras((list) => list.filter((y) => y.id !== x.id))}
            />
          ))}
          <Button
            variant="outline"
            size="sm"
            className="self-start"
            onClick={() => setExtras((l) => [...l, newExtraEntry(newId, values.site_id)])}
          >
            <Plus className="h-4 w-4" /> Add another tournament
          </Button>
        </div>
      )}

      {cash ? (
        <div className="flex flex-col gap-3">
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
            <Field
              label="Starting Hand Count"
              note={!isEdit && countFilled ? '(auto-filled)' : '(optional)'}
              htmlFor="starting_hand_count"
            >
              <Input
                id="starting_hand_count"
                type="number"
                value={values.starting_hand_count}
                onChange={(e) => set({ starting_hand_count: e.target.value })}
              />
            </Field>
            <Field label="Ending Hand Count" note="(optional)" htmlFor="ending_hand_count">
              <Input
                id="ending_hand_count"
                type="number"
                value={values.ending_hand_count}
                onChange={(e) => set({ ending_hand_count: e.target.value })}
              />
            </Field>
            {startCount !== null && endCount !== null && (
              <ReadOnlyBox label="Hands Played">{Math.max(0, endCount - startCount).toLocaleString()}</ReadOnlyBox>
            )}
          </div>
          {startCount !== null && endCount !== null && endCount < startCount && (
            <p className="text-xs text-warning">{LOW_COUNT_WARNING} Double-check if this is correct.</p>
          )}
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
            <Field label="Hands Played" note="(direct, optional)" htmlFor="hands_played">
              <Input
                id="hands_played"
                type="number"
                value={values.hands_played}
                onChange={(e) => set({ hands_played: e.target.value })}
              />
            </Field>
            <Field label="Duration (min)" note="(optional)" htmlFor="duration_minutes">
              <Input
                id="duration_minutes"
                type="number"
                value={values.duration_minutes}
                onChange={(e) => set({ duration_minutes: e.target.value })}
              />
            </Field>
            <Field label="Stakes" note="(optional)" htmlFor="stake_id">
              <Select id="stake_id" value={values.stake_id} onChange={(e) => set({ stake_id: e.target.value })}>
                <option value="">Select...</option>
                {stakes.map((s) => (
                  <option key={s.id} value={s.id}>
                    {formatStakes(s)}
                  </option>
                ))}
              </Select>
            </Field>
          </div>
        </div>
      ) : (
        <Field label="Duration (min)" note="(optional)" htmlFor="duration_minutes">
          <Input
            id="duration_minutes"
            type="number"
            value={values.duration_minutes}
            onChange={(e) => set({ duration_minutes: e.target.value })}
          />
        </Field>
      )}

      {customDefs.length > 0 && (
        <div className="flex flex-col gap-2">
          <h3 className="text-sm font-semibold">Custom Fields — {site?.name}</h3>
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
            {customDefs.map((def) => {
              const id = `custom-${def.key}`;
              const value = customTexts[def.key] ?? '';
              const change = (t: string) => {
                setCustomTexts((c) => ({ ...c, [def.key]: t }));
                setDirty(true);
              };
              return <CustomFieldInput key={def.key} def={def} id={id} value={value} onChange={change} />;
            })}
          </div>
        </div>
      )}

      <Field label="Notes" note="(optional)" htmlFor="session-notes">
        <Textarea
          id="session-notes"
          placeholder="Session notes..."
          value={values.notes}
          onChange={(e) => set({ notes: e.target.value })}
        />
      </Field>

      <SubmitRow disabled={saving} error={saveError && `Error: ${saveError}`}>
        {logButtonLabel({ saving, edit: isEdit, gameType, nonPlay, extrasWithSite: withSite })}
      </SubmitRow>
    </form>
  );
}

export function ExtraSiteRow({
  entry,
  sites,
  allSites,
  usedSiteIds,
  onChange,
  onRemove,
}: {
  entry: ExtraEntry;
  sites: readonly SiteRow[];
  allSites?: readonly SiteRow[];
  usedSiteIds: readonly string[];
  onChange: (entry: ExtraEntry) => void;
  onRemove: () => void;
}) {
  const site = (allSites ?? sites).find((s) => s.id === entry.siteId);
  const balance = useSiteCurrentBalance(site, !!site).data;
  const entryRef = useRef(entry);
  useEffect(() => {
    entryRef.current = entry;
  });
  const balanceText = balance ? String(balance.currentBalance) : null;
  const filled = balanceText !== null && String(entry.startingBalance) === balanceText;
  useAutoFill(entry.siteId, balanceText, String(entry.startingBalance), (t) => {
    const e = entryRef.current;
    const n = Number(t);
    const count = balance?.lastEndingHandCount;
    onChange({
      ...e,
      startingBalance: n,
      endingBalance: n,
      startingHandCount:
        e.startingHandCount === '' && count !== null && count !== undefined ? String(count) : e.startingHandCount,
    });
  });
  const choices = sites.filter((s) => s.id === entry.siteId || !usedSiteIds.includes(s.id));
  const own = site && !choices.some((s) => s.id === site.id) ? [site] : [];
  const s = numberOrNull(entry.startingHandCount);
  const e = numberOrNull(entry.endingHandCount);
  const idBase = `extra-${entry.id}`;
  return (
    <div className="flex flex-col gap-3 rounded-md border p-3" data-testid="extra-site-row">
      <ExtraSitePicker
        label="Additional site"
        sites={[...own, ...choices]}
        value={entry.siteId}
        onSite={(siteId) =>
          onChange({
            ...entry,
            siteId,
            startingBalance: 0,
            endingBalance: 0,
            startingHandCount: '',
            endingHandCount: '',
          })
        }
        onRemove={onRemove}
      />
      {entry.siteId && (
        <>
          <div className="grid grid-cols-3 gap-3">
            <Field label="Starting" htmlFor={`${idBase}-start`}>
              <Input
                id={`${idBase}-start`}
                type="number"
                step="0.01"
                value={String(entry.startingBalance)}
                onChange={(ev) => onChange({ ...entry, startingBalance: ev.target.value })}
              />
            </Field>
            <Field label="Ending" htmlFor={`${idBase}-end`}>
              <Input
                id={`${idBase}-end`}
                type="number"
                step="0.01"
                autoFocus
                value={String(entry.endingBalance)}
                onChange={(ev) => onChange({ ...entry, endingBalance: ev.target.value })}
              />
            </Field>
            <PnlBox label="P&L" value={amountPnl(entry.startingBalance, entry.endingBalance)} />
          </div>
          <div className="grid grid-cols-3 gap-3">
            <Field
              label="Starting Hand Count"
              note={filled && balance?.lastEndingHandCount != null ? '(auto-filled)' : '(opt)'}
              htmlFor={`${idBase}-sc`}
            >
              <Input
                id={`${idBase}-sc`}
                type="number"
                value={entry.startingHandCount}
                onChange={(ev) => onChange({ ...entry, startingHandCount: ev.target.value })}
              />
            </Field>
            <Field label="Ending Hand Count" note="(opt)" htmlFor={`${idBase}-ec`}>
              <Input
                id={`${idBase}-ec`}
                type="number"
                value={entry.endingHandCount}
                onChange={(ev) => onChange({ ...entry, endingHandCount: ev.target.value })}
              />
            </Field>
            {s !== null && e !== null && (
              <ReadOnlyBox label="Hands">{extraRowHands(entry.startingHandCount, entry.endingHandCount)}</ReadOnlyBox>
            )}
          </div>
          {s !== null && e !== null && e < s && <p className="text-xs text-warning">{LOW_COUNT_WARNING}</p>}
        </>
      )}
    </div>
  );
}

export function ExtraTournamentRow({
  entry,
  sites,
  onChange,
  onRemove,
}: {
  entry: ExtraEntry;
  sites: readonly SiteRow[];
  onChange: (entry: ExtraEntry) => void;
  onRemove: () => void;
}) {
  const idBase = `extra-${entry.id}`;
  return (
    <div className="flex flex-col gap-3 rounded-md border p-3" data-testid="extra-tournament-row">
      <ExtraSitePicker
        label="Additional tournament site"
        removeLabel="Remove tournament"
        sites={sites}
        value={entry.siteId}
        onSite={(siteId) => onChange({ ...entry, siteId })}
        onRemove={onRemove}
      />
      {entry.siteId && (
        <div className="grid grid-cols-3 gap-3">
          <Field label="Buy-in" htmlFor={`${idBase}-buyin`}>
            <BuyInInput
              id={`${idBase}-buyin`}
              value={String(entry.startingBalance)}
              onChange={(t) => onChange({ ...entry, startingBalance: t })}
            />
          </Field>
          <Field label="Cash-out" htmlFor={`${idBase}-cashout`}>
            <Input
              id={`${idBase}-cashout`}
              type="number"
              step="0.01"
              autoFocus
              value={String(entry.endingBalance)}
              onChange={(ev) => onChange({ ...entry, endingBalance: ev.target.value })}
            />
          </Field>
          <PnlBox label="P&L" value={amountPnl(entry.startingBalance, entry.endingBalance)} />
        </div>
      )}
    </div>
  );
}
