import { useMemo, useState, type FormEvent } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { ArrowRight, Plus } from 'lucide-react';
import { Button } from '@/ui/button';
import { Card, CardContent } from '@/ui/card';
import { actionsColumn, RowActions } from '@/ui/RowActions';
import { BulkNotesForm } from './BulkNotesForm';
import { DataTable, type AnyColumnDef } from '@/ui/DataTable';
import { FormDialog, FormFooter } from '@/ui/dialog';
import { ExportMenu } from '@/ui/ExportMenu';
import { exportFileName, type ExportSheet } from '@/ui/export';
import { FilterBar, type FilterValues } from '@/ui/FilterBar';
import { formatCurrency, formatShortDate, toDateKey } from '@/ui/format';
import { Input, Label, Select, Textarea } from '@/ui/input';
import { PageHeader } from '@/ui/PageHeader';
import { useConfirmDialog } from '@/ui/useConfirmDialog';
import { useAuthStore } from '@/data/authStore';
import { notifyDataChanged } from '@/data/crossWindow';
import { errorMessage } from '@/data/network';
import { toAmount } from './balance';
import {
  filterTransfers,
  initialTransferValues,
  transferArgs,
  transferEnd,
  transferFormError,
  transferTotal,
  type EndpointDisplay,
  type TransferFormValues,
  type TransferListRow,
} from './money';
import { createTransfer, deleteTransfer, setTransferNotes, updateTransfer, useTransfers } from './moneyQueries';
import { useBankrollCategories, useOffsiteFunds, usePokerSites, useTransactionTypes } from './queries';
import { CategoryChoice, EndpointOptions } from './TransactionForm';
import { capitalize } from './vocabulary';
import type { OffsiteFund, PokerSite } from './types';

const EMPTY_FILTERS: FilterValues = { from: '', to: '', quickRange: '' };

function End({ end }: { end: EndpointDisplay }) {
  return (
    <span className="inline-flex items-center gap-1.5 whitespace-nowrap">
      <span className="h-2.5 w-2.5 shrink-0 rounded-full" style={{ backgroundColor: end.color }} />
      <span style={end.name === '—' ? { color: end.color } : undefined}>{end.name}</span>
      {end.fund && <span className="text-xs text-muted-foreground">(fund)</span>}
    </span>
  );
}

export function TransferForm({
  transfer,
  sites,
  funds,
  onSaved,
  onCancel,
}: {
  transfer: TransferListRow | null;
  sites: PokerSite[];
  funds: OffsiteFund[];
  onSaved: () => void;
  onCancel: () => void;
}) {
  const types = useTransactionTypes();
  const categories = useBankrollCategories();
  const [values, setValues] = useState<TransferFormValues>(() => initialTransferValues(transfer, toDateKey()));
  const [dirty, setDirty] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = <K extends keyof TransferFormValues>(k: K, v: TransferFormValues[K]) => {
    setDirty(true);
    setValues((x) => ({ ...x, [k]: v }));
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving) return;
    const invalid = transferFormError(values);
    if (invalid) {
      setError(invalid);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      if (transfer) await updateTransfer(transferArgs(values, transfer.id));
      else await createTransfer(transferArgs(values));
      onSaved();
    } catch (err) {
      setError(errorMessage(err, 'Unknown error'));
      setSaving(false);
    }
  };

  return (
    <FormDialog
      title={transfer ? 'Edit Transfer' : 'New Transfer'}
      titleId="transfer-form-title"
      testId="transfer-form"
      unsaved={dirty}
      onClose={onCancel}
      onSubmit={submit}
    >
      <div className="space-y-1.5">
        <Label htmlFor="transfer-date">Date</Label>
        <Input
          id="transfer-date"
          type="date"
          required
          value={values.date}
          onChange={(e) => set('date', e.target.value)}
        />
      </div>
      <div className="grid grid-cols-[1fr_auto_1fr] items-end gap-2">
        <div className="space-y-1.5">
          <Label htmlFor="transfer-from">From</Label>
          <Select id="transfer-from" value={values.from} onChange={(e) => set('from', e.target.value)}>
            <EndpointOptions sites={sites} funds={funds} empty="Select..." />
          </Select>
        </div>
        <ArrowRight className="mb-2.5 h-4 w-4 text-muted-foreground" aria-hidden />
        <div className="space-y-1.5">
          <Label htmlFor="transfer-to">To</Label>
          <Select id="transfer-to" value={values.to} onChange={(e) => set('to', e.target.value)}>
            <EndpointOptions sites={sites} funds={funds} empty="Select..." exclude={values.from} />
          </Select>
        </div>
      </div>
      <div className="space-y-1.5">
        <Label htmlFor="transfer-amount">Amount</Label>
        <Input
          id="transfer-amount"
          type="number"
          step="0.01"
          placeholder="0.00"
          value={values.amount}
          onChange={(e) => set('amount', e.target.value)}
        />
      </div>
      {types.data && types.data.length > 0 && (
        <div className="space-y-1.5">
          <Label htmlFor="transfer-type">
            Type <span className="text-muted-foreground">(optional)</span>
          </Label>
          <Select id="transfer-type" value={values.typeId} onChange={(e) => set('typeId', e.target.value)}>
            <option value="">None</option>
            {types.data.map((t) => (
              <option key={t.id} value={t.id}>
                {capitalize(t.name)}
              </option>
            ))}
          </Select>
        </div>
      )}
      <div className="space-y-1.5">
        <Label htmlFor="transfer-notes">Notes</Label>
        <Textarea
          id="transfer-notes"
          placeholder="Optional notes..."
          value={values.notes}
          onChange={(e) => set('notes', e.target.value)}
        />
      </div>
      <CategoryChoice
        id="transfer-category"
        categories={categories.data}
        value={values.categoryId}
        onChange={(v) => set('categoryId', v)}
      />
      <FormFooter disabled={saving} error={error}>
        {saving ? 'Processing...' : transfer ? 'Save Changes' : 'Create Transfer'}
      </FormFooter>
    </FormDialog>
  );
}

export function TransfersPage() {
  const cache = useQueryClient();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const sites = usePokerSites();
  const funds = useOffsiteFunds();
  const transfers = useTransfers();
  const { confirm, ConfirmDialog } = useConfirmDialog();
  const [filters, setFilters] = useState<FilterValues>(EMPTY_FILTERS);
  const [form, setForm] = useState<{ transfer: TransferListRow | null; key: number } | null>(null);
  const [bulk, setBulk] = useState<{ ids: string[]; busy: boolean; error: string | null } | null>(null);
  const [deleteError, setDeleteError] = useState<string | null>(null);
  const [progress, setProgress] = useState<{ done: number; total: number; error: string | null } | null>(null);

  const fundList = useMemo(() => funds.data ?? [], [funds.data]);
  const rows = useMemo(
    () => filterTransfers(transfers.data ?? [], filters.from, filters.to),
    [transfers.data, filters.from, filters.to],
  );
  const ends = (t: TransferListRow) => ({
    from: transferEnd(t.source_site, t.source_fund_id, fundList),
    to: transferEnd(t.destination_site, t.destination_fund_id, fundList),
  });

  const changed = () => notifyDataChanged(cache, 'transfers');

  const remove = async (id: string) => {
    const ok = await confirm({
      title: 'Delete this transfer?',
      description: 'This action cannot be undone.',
      confirmLabel: 'Delete',
      variant: 'destructive',
    });
    if (!ok) return;
    setDeleteError(null);
    try {
      if (!transfers.data?.some((t) => t.id === id)) throw new Error('Transfer not found');
      await deleteTransfer(id);
    } catch (err) {
      // money did not move: say so
      setDeleteError(errorMessage(err, 'Unknown error'));
    } finally {
      changed();
    }
  };

  // One after another in list order; the first failure stops the run and what
  // was deleted before it stays deleted.
  const bulkDelete = async (ids: string[]) => {
    const chosen = new Set(ids);
    const order = rows.filter((t) => chosen.has(t.id)).map((t) => t.id);
    setDeleteError(null);
    setProgress({ done: 0, total: order.length, error: null });
    let done = 0;
    try {
      for (const id of order) {
        await deleteTransfer(id);
        done += 1;
        setProgress({ done, total: order.length, error: null });
      }
      setProgress(null);
    } catch (err) {
      setProgress({ done, total: order.length, error: errorMessage(err, 'Unknown error') });
    } finally {
      changed();
    }
  };

  const saveNotes = async (notes: string) => {
    if (!bulk || !userId) return;
    setBulk({ ...bulk, busy: true, error: null });
    try {
      await setTransferNotes(userId, bulk.ids, notes);
      changed();
      setBulk(null);
    } catch (err) {
      setBulk({ ...bulk, busy: false, error: errorMessage(err, 'Unknown error') });
    }
  };

  const columns: AnyColumnDef<TransferListRow>[] = [
    {
      id: 'date',
      accessorKey: 'transfer_date',
      header: 'Date',
      cell: ({ row }) => formatShortDate(row.original.transfer_date),
    },
    {
      id: 'transfer',
      header: 'Transfer',
      accessorFn: (t) => `${ends(t).from.name} → ${ends(t).to.name}`,
      cell: ({ row }) => {
        const e = ends(row.original);
        return (
          <span className="inline-flex flex-wrap items-center gap-2">
            <End end={e.from} />
            <ArrowRight className="h-3.5 w-3.5 text-muted-foreground" aria-hidden />
            <End end={e.to} />
          </span>
        );
      },
    },
    {
      id: 'amount',
      accessorFn: (t) => toAmount(t.amount),
      header: 'Amount',
      cell: ({ getValue }) => formatCurrency(getValue() as number),
    },
    {
      id: 'type',
      header: 'Type',
      accessorFn: (t) => t.transaction_types?.name ?? '',
      cell: ({ getValue }) =>
        getValue() ? capitalize(getValue() as string) : <span className="text-muted-foreground">—</span>,
    },
    {
      id: 'notes',
      accessorKey: 'notes',
      header: 'Notes',
      cell: ({ getValue }) => <span className="block max-w-48 truncate">{(getValue() as string | null) || '-'}</span>,
    },
    actionsColumn<TransferListRow>((r) => (
      <RowActions
        editLabel="Edit transfer"
        deleteLabel="Delete transfer"
        onEdit={() => setForm((f) => ({ transfer: r, key: (f?.key ?? 0) + 1 }))}
        onDelete={() => void remove(r.id)}
      />
    )),
  ];

  const sheets: ExportSheet[] = [
    {
      name: 'Transfers',
      columns: [
        { key: 'date', header: 'Date', format: 'date' },
        { key: 'from', header: 'From' },
        { key: 'to', header: 'To' },
        { key: 'amount', header: 'Amount', format: 'currency' },
        { key: 'type', header: 'Type' },
        { key: 'notes', header: 'Notes' },
      ],
      rows: rows.map((t) => ({
        date: t.transfer_date,
        from: ends(t).from.name,
        to: ends(t).to.name,
        amount: toAmount(t.amount),
        type: t.transaction_types?.name ?? '',
        notes: t.notes ?? '',
      })),
    },
  ];

  return (
    <>
      <PageHeader
        title="Transfers"
        headerExtra={
          rows.length > 0 ? (
            <ExportMenu
              sheets={sheets}
              filename={exportFileName('transfers', { from: filters.from, to: filters.to })}
            />
          ) : undefined
        }
      />
      <div className="space-y-4 p-4 md:p-6" data-testid="transfers-page">
        <FilterBar values={filters} onChange={setFilters} />
        <div className="grid gap-4 sm:grid-cols-2">
          <Card>
            <CardContent className="p-4">
              <p className="text-sm text-muted-foreground">Total Transferred</p>
              <p className="text-2xl font-bold" data-testid="transfer-total">
                {formatCurrency(transferTotal(rows))}
              </p>
            </CardContent>
          </Card>
          <Card>
            <CardContent className="p-4">
              <p className="text-sm text-muted-foreground">Transfer Count</p>
              <p className="text-2xl font-bold" data-testid="transfer-count">
                {rows.length}
              </p>
            </CardContent>
          </Card>
        </div>
        <div className="flex items-center justify-between gap-2">
          {progress ? (
            <p role="status" className="text-sm" data-testid="bulk-delete-progress">
              {progress.error ? (
                <span className="text-destructive">
                  Deleted {progress.done} of {progress.total}. {progress.error}
                </span>
              ) : (
                <>
                  Deleting {progress.done + 1} of {progress.total}...
                </>
              )}
            </p>
          ) : deleteError ? (
            <p role="alert" className="text-sm text-destructive" data-testid="transfer-delete-error">
              {deleteError}
            </p>
          ) : (
            <span />
          )}
          <Button
            onClick={() => setForm((f) => ({ transfer: null, key: (f?.key ?? 0) + 1 }))}
            disabled={Boolean(progress && !progress.error)}
          >
            <Plus className="h-4 w-4" /> New Transfer
          </Button>
        </div>
        <DataTable
          columns={columns}
          data={rows}
          mobileColumns={['date', 'amount', 'transfer']}
          onBulkDelete={(ids) => void bulkDelete(ids)}
          onBulkEdit={(ids) => setBulk({ ids, busy: false, error: null })}
        />
      </div>
      {form && (
        <TransferForm
          key={form.key}
          transfer={form.transfer}
          sites={sites.data ?? []}
          funds={fundList}
          onCancel={() => setForm(null)}
          onSaved={() => {
            setForm(null);
            changed();
          }}
        />
      )}
      {bulk && (
        <BulkNotesForm
          title={`Edit ${bulk.ids.length} Transfer${bulk.ids.length === 1 ? '' : 's'}`}
          idBase="bulk-transfer"
          busy={bulk.busy}
          error={bulk.error}
          onSave={(n) => void saveNotes(n)}
          onCancel={() => setBulk(null)}
        />
      )}
      <ConfirmDialog />
    </>
  );
}
