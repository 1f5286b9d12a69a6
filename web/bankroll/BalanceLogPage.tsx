import { useMemo, useState, type FormEvent } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import type { ColumnDef } from '@tanstack/react-table';
import { format } from 'date-fns';
import { Button } from '@/ui/button';
import { Card, CardContent } from '@/ui/card';
import { actionsColumn, RowActions } from '@/ui/RowActions';
import { BulkNotesForm } from './BulkNotesForm';
import { DataTable } from '@/ui/DataTable';
import { DialogFooter, FormDialog } from '@/ui/dialog';
import { ExportMenu } from '@/ui/ExportMenu';
import { exportFileName, type ExportSheet } from '@/ui/export';
import { FilterBar, type FilterValues } from '@/ui/FilterBar';
import { formatCurrency, formatShortDate } from '@/ui/format';
import { Input, Label, Select, Textarea } from '@/ui/input';
import { PageHeader } from '@/ui/PageHeader';
import { useConfirmDialog } from '@/ui/useConfirmDialog';
import { useAuthStore } from '@/data/authStore';
import { cloudClient } from '@/data/cloudClient';
import { notifyDataChanged } from '@/data/crossWindow';
import { errorMessage, throwIfError } from '@/data/network';
import { bulkDeleteLocalFirst, deleteLocalFirst } from '@/data/sync';
import { useUiStore } from '@/data/uiStore';
import { nonPlaySiteIds, toAmount } from './balance';
import { captureSnapshot } from './capture';
import { useDailySnapshots, usePokerSites } from './queries';
import {
  manualSnapshotTotal,
  nextSnapshotText,
  SNAPSHOT_INTERVAL_LABELS,
  snapshotsInRange,
  type DailySnapshot,
  type SnapshotInterval,
} from './snapshots';
import { numberOr } from './vocabulary';
import type { PokerSite } from './types';

const EMPTY_FILTERS: FilterValues = { from: '', to: '', quickRange: '' };

function SnapshotForm({ row, sites, onDone }: { row: DailySnapshot | null; sites: PokerSite[]; onDone: () => void }) {
  const cache = useQueryClient();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const [date, setDate] = useState(row?.snapshot_date ?? format(new Date(), 'yyyy-MM-dd'));
  const [balances, setBalances] = useState<Record<string, string>>(() =>
    Object.fromEntries(Object.entries(row?.site_balances ?? {}).map(([k, v]) => [k, String(v)])),
  );
  const [bank, setBank] = useState(
    row?.bank_balance === null || row?.bank_balance === undefined ? '' : String(row.bank_balance),
  );
  const [crypto, setCrypto] = useState(
    row?.crypto_balance === null || row?.crypto_balance === undefined ? '' : String(row.crypto_balance),
  );
  const [notes, setNotes] = useState(row?.notes ?? '');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [dirty, setDirty] = useState(false);

  // an entry typed for a site counts as a number; empty or unreadable is 0
  const entered = useMemo(() => {
    const map: Record<string, number> = {};
    for (const [id, text] of Object.entries(balances)) map[id] = numberOr(text, 0);
    return map;
  }, [balances]);
  const total = manualSnapshotTotal(entered, sites, numberOr(bank, 0), numberOr(crypto, 0));

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving || !userId) return;
    setSaving(true);
    setError(null);
    const values = {
      user_id: userId,
      snapshot_date: date,
      site_balances: entered,
      bank_balance: numberOr(bank, 0),
      crypto_balance: numberOr(crypto, 0),
      total_bankroll: total,
      notes: notes.trim() === '' ? null : notes,
    };
    try {
      const result = row
        ? await cloudClient.from('daily_snapshots').update(values).eq('id', row.id).eq('user_id', userId)
        : await cloudClient.from('daily_snapshots').upsert(values, { onConflict: 'user_id,snapshot_date' });
      throwIfError(result);
      notifyDataChanged(cache, 'daily_snapshots');
      onDone();
    } catch (err) {
      setError(errorMessage(err, 'Unknown error'));
    } finally {
      setSaving(false);
    }
  };
  const change =
    <T,>(set: (v: T) => void) =>
    (v: T) => {
      setDirty(true);
      set(v);
    };

  return (
    <FormDialog
      title={row ? 'Edit Snapshot' : 'Manual Snapshot'}
      titleId="snapshot-form-title"
      testId="snapshot-form"
      unsaved={dirty}
      onClose={onDone}
      onSubmit={submit}
    >
      <div className="space-y-1.5">
        <Label htmlFor="snapshot-date">Date</Label>
        <Input id="snapshot-date" type="date" required value={date} onChange={(e) => change(setDate)(e.target.value)} />
      </div>
      {sites.length > 0 && (
        <fieldset className="space-y-2">
          <legend className="text-sm font-medium">Site Balances</legend>
          {sites.map((s) => (
            <div key={s.id} className="grid grid-cols-[1fr_10rem] items-center gap-2">
              <Label htmlFor={`snapshot-site-${s.id}`}>{s.name}</Label>
              <Input
                id={`snapshot-site-${s.id}`}
                type="number"
                step="0.01"
                value={balances[s.id] ?? ''}
                onChange={(e) => change(setBalances)({ ...balances, [s.id]: e.target.value })}
              />
            </div>
          ))}
        </fieldset>
      )}
      <div className="grid grid-cols-2 gap-3">
        <div className="space-y-1.5">
          <Label htmlFor="snapshot-bank">Bank Balance</Label>
          <Input
            id="snapshot-bank"
            type="number"
            step="0.01"
            placeholder="0.00"
            value={bank}
            onChange={(e) => change(setBank)(e.target.value)}
          />
        </div>
        <div className="space-y-1.5">
          <Label htmlFor="snapshot-crypto">Crypto Balance</Label>
          <Input
            id="snapshot-crypto"
            type="number"
            step="0.01"
            placeholder="0.00"
            value={crypto}
            onChange={(e) => change(setCrypto)(e.target.value)}
          />
        </div>
      </div>
      <div className="space-y-1.5">
        <Label htmlFor="snapshot-notes">Notes</Label>
        <Textarea
          id="snapshot-notes"
          placeholder="Optional notes..."
          value={notes}
          onChange={(e) => change(setNotes)(e.target.value)}
        />
      </div>
      <p className="text-sm font-medium" data-testid="snapshot-total">
        Total BR: {formatCurrency(total)}
      </p>
      {error && (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      )}
      <DialogFooter>
        <Button variant="outline" onClick={onDone}>
          Cancel
        </Button>
        <Button type="submit" disabled={saving}>
          {saving ? 'Saving...' : row ? 'Update' : 'Save Snapshot'}
        </Button>
      </DialogFooter>
    </FormDialog>
  );
}

export function BalanceLogPage() {
  const cache = useQueryClient();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const interval = useUiStore((s) => s.snapshotInterval);
  const setInterval = useUiStore((s) => s.setSnapshotInterval);
  const time = useUiStore((s) => s.snapshotTime);
  const setTime = useUiStore((s) => s.setSnapshotTime);
  const last = useUiStore((s) => s.lastAutoSnapshotDate);
  const setLast = useUiStore((s) => s.setLastAutoSnapshotDate);
  const sites = usePokerSites();
  const snapshots = useDailySnapshots();
  const { confirm, ConfirmDialog } = useConfirmDialog();
  const [filters, setFilters] = useState<FilterValues>(EMPTY_FILTERS);
  const [capturing, setCapturing] = useState(false);
  const [form, setForm] = useState<{ row: DailySnapshot | null; key: number } | null>(null);
  const [bulk, setBulk] = useState<{ ids: string[]; busy: boolean; error: string | null } | null>(null);

  const playSites = useMemo(() => {
    const all = sites.data ?? [];
    const nonPlay = nonPlaySiteIds(all);
    return all.filter((s) => !nonPlay.has(s.id));
  }, [sites.data]);
  const rows = useMemo(
    () => snapshotsInRange(snapshots.data ?? [], filters.from, filters.to),
    [snapshots.data, filters.from, filters.to],
  );
  const next = nextSnapshotText(interval, last, time);

  const captureNow = async () => {
    if (!userId || capturing) return;
    setCapturing(true);
    try {
      const date = await captureSnapshot(userId);
      notifyDataChanged(cache, 'daily_snapshots');
      setLast(date);
    } catch (err) {
      console.error('[Quillarbent] Capture failed:', err);
    } finally {
      setCapturing(false);
    }
  };

  const remove = async (row: DailySnapshot) => {
    const ok = await confirm({
      title: 'Delete this snapshot?',
      description: 'This action cannot be undone.',
      confirmLabel: 'Delete',
      variant: 'destructive',
    });
    if (!ok) return;
    try {
      await deleteLocalFirst('daily_snapshots', row.id);
      notifyDataChanged(cache, 'daily_snapshots');
    } catch (err) {
      console.error('[Quillarbent] Snapshot delete failed:', err);
    }
  };

  const saveBulkNotes = async (notes: string) => {
    if (!bulk || !userId) return;
    setBulk({ ...bulk, busy: true, error: null });
    try {
      throwIfError(
        await cloudClient.from('daily_snapshots').update({ notes }).in('id', bulk.ids).eq('user_id', userId),
      );
      notifyDataChanged(cache, 'daily_snapshots');
      setBulk(null);
    } catch (err) {
      setBulk({ ...bulk, busy: false, error: errorMessage(err, 'Unknown error') });
    }
  };

  const money = (v: unknown) => formatCurrency(toAmount(v as number));
  const columns: ColumnDef<DailySnapshot, unknown>[] = [
    {
      id: 'date',
      accessorKey: 'snapshot_date',
      header: 'Date',
      cell: ({ row }) => formatShortDate(row.original.snapshot_date),
    },
    ...playSites.map((s): ColumnDef<DailySnapshot, unknown> => ({
      id: `site_${s.id}`,
      header: s.name,
      accessorFn: (r) => r.site_balances?.[s.id] ?? null,
      cell: ({ getValue }) => (getValue() === null || getValue() === undefined ? '-' : money(getValue())),
    })),
    { id: 'bank', accessorKey: 'bank_balance', header: 'Bank', cell: ({ getValue }) => money(getValue()) },
    { id: 'crypto', accessorKey: 'crypto_balance', header: 'Crypto', cell: ({ getValue }) => money(getValue()) },
    {
      id: 'total',
      accessorKey: 'total_bankroll',
      header: 'Total BR',
      cell: ({ getValue }) => <span className="font-bold">{money(getValue())}</span>,
    },
    {
      id: 'notes',
      accessorKey: 'notes',
      header: 'Notes',
      cell: ({ getValue }) => <span className="block max-w-48 truncate">{(getValue() as string | null) || '-'}</span>,
    },
    actionsColumn<DailySnapshot>((r) => (
      <RowActions
        editLabel="Edit snapshot"
        deleteLabel="Delete snapshot"
        onEdit={() => setForm((f) => ({ row: r, key: (f?.key ?? 0) + 1 }))}
        onDelete={() => void remove(r)}
      />
    )),
  ];

  const sheets: ExportSheet[] = [
    {
      name: 'Balance Log',
      columns: [
        { key: 'snapshot_date', header: 'Date', format: 'date' },
        ...playSites.map((s) => ({ key: `site_${s.id}`, header: s.name, format: 'currency' as const })),
        { key: 'bank_balance', header: 'Bank', format: 'currency' },
        { key: 'crypto_balance', header: 'Crypto', format: 'currency' },
        { key: 'total_bankroll', header: 'Total BR', format: 'currency' },
        { key: 'notes', header: 'Notes', format: 'text' },
      ],
      rows: rows.map((r) => ({
        snapshot_date: r.snapshot_date,
        ...Object.fromEntries(playSites.map((s) => [`site_${s.id}`, r.site_balances?.[s.id] ?? 0])),
        bank_balance: toAmount(r.bank_balance),
        crypto_balance: toAmount(r.crypto_balance),
        total_bankroll: toAmount(r.total_bankroll),
        notes: r.notes ?? '',
      })),
    },
  ];

  return (
    <>
      <PageHeader
        title="Balance Log"
        headerExtra={
          rows.length > 0 ? (
            <ExportMenu
              sheets={sheets}
              filename={exportFileName('balance-log', { from: filters.from, to: filters.to })}
            />
          ) : undefined
        }
      />
      <div className="space-y-4 p-4 md:p-6" data-testid="balance-log-page">
        <Card>
          <CardContent className="flex flex-wrap items-end gap-4 p-4">
            <div className="space-y-1.5">
              <Label htmlFor="snapshot-interval">Auto-snapshot interval</Label>
              <Select
                id="snapshot-interval"
                value={interval}
                onChange={(e) => setInterval(e.target.value as SnapshotInterval)}
              >
                {(Object.keys(SNAPSHOT_INTERVAL_LABELS) as SnapshotInterval[]).map((k) => (
                  <option key={k} value={k}>
                    {SNAPSHOT_INTERVAL_LABELS[k]}
                  </option>
                ))}
              </Select>
            </div>
            {interval !== 'never' && (
              <div className="space-y-1.5">
                <Label htmlFor="snapshot-time">Capture time</Label>
                <Input id="snapshot-time" type="time" value={time} onChange={(e) => setTime(e.target.value)} />
              </div>
            )}
            <div className="space-y-0.5 text-sm text-muted-foreground">
              <p data-testid="last-snapshot">Last snapshot: {snapshots.data?.[0]?.snapshot_date ?? 'Never'}</p>
              {next && <p data-testid="next-snapshot">Next: {next}</p>}
            </div>
            <div className="ml-auto flex gap-2">
              <Button variant="outline" disabled={capturing} onClick={() => void captureNow()}>
                {capturing ? 'Capturing...' : 'Capture Now'}
              </Button>
              <Button onClick={() => setForm((f) => ({ row: null, key: (f?.key ?? 0) + 1 }))}>Add Manual</Button>
            </div>
          </CardContent>
        </Card>

        <FilterBar values={filters} onChange={setFilters} />

        <DataTable
          columns={columns}
          data={rows}
          mobileColumns={['date', 'total']}
          onBulkDelete={(ids) =>
            void bulkDeleteLocalFirst('daily_snapshots', ids)
              .then(() => notifyDataChanged(cache, 'daily_snapshots'))
              .catch((err) => console.error('[Quillarbent] Snapshot delete failed:', err))
          }
          onBulkEdit={(ids) => setBulk({ ids, busy: false, error: null })}
        />
      </div>
      {form && <SnapshotForm key={form.key} row={form.row} sites={playSites} onDone={() => setForm(null)} />}
      {bulk && (
        <BulkNotesForm
          title={`Edit ${bulk.ids.length} Snapshot${bulk.ids.length === 1 ? '' : 's'}`}
          idBase="bulk"
          busy={bulk.busy}
          error={bulk.error}
          onSave={(notes) => void saveBulkNotes(notes)}
          onCancel={() => setBulk(null)}
        />
      )}
      <ConfirmDialog />
    </>
  );
}
