import { useEffect, useMemo, useRef, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Bitcoin, Download, Landmark, Plus, Wallet } from 'lucide-react';
import { Badge } from '@/ui/badge';
import { Button } from '@/ui/button';
import { Card, CardContent, CardHeader, CardTitle } from '@/ui/card';
import { cn } from '@/ui/cn';
import { actionsColumn, RowActions } from '@/ui/RowActions';
import { DataTable, type AnyColumnDef } from '@/ui/DataTable';
import { DialogFooter, FormDialog } from '@/ui/dialog';
import { exportCsv, exportFileName, exportXlsx, type ExportSheet } from '@/ui/export';
import { FilterBar, type FilterDefinition, type FilterValues } from '@/ui/FilterBar';
import { formatCurrency, formatShortDate } from '@/ui/format';
import { Input, Label, Select } from '@/ui/input';
import { PageHeader } from '@/ui/PageHeader';
import { useConfirmDialog } from '@/ui/useConfirmDialog';
import { useAuthStore } from '@/data/authStore';
import { notifyDataChanged } from '@/data/crossWindow';
import { errorMessage } from '@/data/network';
import { allocationPct, isTransfer, toAmount } from './balance';
import {
  bulkEditArgs,
  categoryTone,
  effectiveFundBalance,
  entriesLabel,
  filterTransactions,
  fundFormValues,
  fundPayload,
  fundTotals,
  fundTypeLabel,
  FUND_TYPES,
  inOutTotals,
  isMirrorRow,
  rakebackRows,
  rakebackTotals,
  typeChoices,
  type AssetTransaction,
  type CategoryTone,
  type FundFormValues,
} from './money';
import { bulkEditTransactions, deleteFund, deleteTransaction, deleteTransactions, saveFund } from './moneyQueries';
import {
  useBankrollCategories,
  useOffsiteFunds,
  usePokerSites,
  useSiteTransactions,
  useTransactionTypes,
} from './queries';
import { BulkEditTransactionsForm, TransactionForm } from './TransactionForm';
import { capitalize } from './vocabulary';
import type { FundType, OffsiteFund } from './types';
import { BankrollCategorySelect } from './SiteForm';

type Tab = 'transactions' | 'rakeback' | 'funds';
const TABS: { id: Tab; label: string }[] = [
  { id: 'transactions', label: 'Transactions' },
  { id: 'rakeback', label: 'Rakeback & Bonuses' },
  { id: 'funds', label: 'Offsite Funds' },
];

interface ExportState {
  sheets: ExportSheet[];
  filename: string;
}

const EMPTY_FILTERS: FilterValues = { from: '', to: '', quickRange: '' };

const TONE_CLASS: Record<Exclude<CategoryTone, null>, string> = {
  success: 'text-success',
  destructive: 'text-destructive',
  warning: 'text-warning',
  muted: 'text-muted-foreground',
};

function signedAmount(amount: number) {
  return (
    <span className={amount < 0 ? 'text-destructive' : 'text-success'}>
      {amount >= 0 ? '+' : ''}
      {formatCurrency(amount)}
    </span>
  );
}

function AssetsExportMenu({ state }: { state: ExportState | null }) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = (e: MouseEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [open]);
  const hasRows = Boolean(state?.sheets[0]?.rows.length);
  const run = (fn: typeof exportCsv) => {
    setOpen(false);
    if (state) void fn(state.sheets, state.filename).catch((err) => console.error('Export failed:', err));
  };
  return (
    <div className="relative" ref={ref}>
      <Button variant="outline" size="sm" onClick={() => setOpen((o) => !o && hasRows)}>
        <Download className="h-4 w-4" /> Export
      </Button>
      {open && (
        <div
          role="menu"
          className="absolute right-0 top-full z-40 mt-1 w-40 rounded-md border bg-popover p-1 text-sm shadow-lg"
        >
          <button
            role="menuitem"
            className="w-full rounded px-2 py-1.5 text-left hover:bg-accent"
            onClick={() => run(exportCsv)}
          >
            Export CSV
          </button>
          <button
            role="menuitem"
            className="w-full rounded px-2 py-1.5 text-left hover:bg-accent"
            onClick={() => run(exportXlsx)}
          >
            Export XLSX
          </button>
        </div>
      )}
    </div>
  );
}

function Figure({
  label,
  value,
  className,
  testId,
}: {
  label: string;
  value: string;
  className?: string;
  testId?: string;
}) {
  return (
    <Card>
      <CardContent className="p-4">
        <p className="text-sm text-muted-foreground">{label}</p>
        <p className={cn('text-2xl font-bold', className)} data-testid={testId}>
          {value}
        </p>
      </CardContent>
    </Card>
  );
}

/** The shared machinery of the two transaction tabs: reads, form, deletes and bulk edit. */
function useTransactionTab() {
  const cache = useQueryClient();
  const sites = usePokerSites();
  const funds = useOffsiteFunds();
  const types = useTransactionTypes();
  const txs = useSiteTransactions();
  const { confirm, ConfirmDialog } = useConfirmDialog();
  const [form, setForm] = useState<{ row: AssetTransaction | null; category?: string; key: number } | null>(null);
  const [bulk, setBulk] = useState<{ ids: string[]; busy: boolean; error: string | null } | null>(null);
  const rows = useMemo(() => (txs.data ?? []) as unknown as AssetTransaction[], [txs.data]);
  const byId = useMemo(() => new Map(rows.map((r) => [r.id, r])), [rows]);
  // mirror rows of transfers change only with their transfer
  const editable = (ids: string[]) => ids.filter((id) => byId.has(id) && !isMirrorRow(byId.get(id)!));

  const open = (row: AssetTransaction | null, category?: string) =>
    setForm((f) => ({ row, category, key: (f?.key ?? 0) + 1 }));
  const remove = async (row: AssetTransaction, title: string) => {
    const ok = await confirm({
      title,
      description: 'This action cannot be undone.',
      confirmLabel: 'Delete',
      variant: 'destructive',
    });
    if (!ok) return;
    try {
      await deleteTransaction(row.id);
      notifyDataChanged(cache, 'asset_transactions');
    } catch (err) {
      console.error('[Quillarbent] Transaction delete failed:', err);
    }
  };
  const bulkDelete = (ids: string[]) => {
    const keep = editable(ids);
    if (keep.length === 0) return;
    void deleteTransactions(keep)
      .then(() => notifyDataChanged(cache, 'asset_transactions'))
      .catch((err) => console.error('[Quillarbent] Transaction delete failed:', err));
  };
  const saveBulk = async (category: string, site: string) => {
    if (!bulk) return;
    const args = bulkEditArgs(editable(bulk.ids), category, site, types.data);
    if (!args || args.p_ids.length === 0) {
      setBulk(null);
      return;
    }
    setBulk({ ...bulk, busy: true, error: null });
    try {
      await bulkEditTransactions(args);
      notifyDataChanged(cache, 'asset_transactions');
      setBulk(null);
    } catch (err) {
      setBulk({ ...bulk, busy: false, error: errorMessage(err, 'Unknown error') });
    }
  };

  const actions = (deleteTitle: string): AnyColumnDef<AssetTransaction> =>
    actionsColumn<AssetTransaction>((r) =>
      isMirrorRow(r) ? (
        <span className="block text-right text-xs text-muted-foreground" title="Change it on the Transfers page">
          Transfer
        </span>
      ) : (
        <RowActions onEdit={() => open(r)} onDelete={() => void remove(r, deleteTitle)} />
      ),
    );

  const dialogs = (
    <>
      {form && (
        <TransactionForm
          key={form.key}
          row={form.row}
          sites={sites.data ?? []}
          funds={funds.data ?? []}
          defaultCategory={form.category}
          onCancel={() => setForm(null)}
          onSaved={() => {
            setForm(null);
            notifyDataChanged(cache, ['asset_transactions', 'offsite_funds']);
          }}
        />
      )}
      {bulk && (
        <BulkEditTransactionsForm
          count={bulk.ids.length}
          sites={sites.data ?? []}
          typeNames={typeChoices(types.data).map((t) => t.name)}
          busy={bulk.busy}
          error={bulk.error}
          onSave={(c, s) => void saveBulk(c, s)}
          onCancel={() => setBulk(null)}
        />
      )}
      <ConfirmDialog />
    </>
  );

  const siteFilter: FilterDefinition = {
    key: 'site',
    label: 'Sites',
    options: (sites.data ?? [])
      .filter((s) => s.is_active !== false)
      .map((s) => ({ value: s.id, label: s.name, color: s.color })),
  };

  return {
    rows,
    types,
    siteFilter,
    open,
    actions,
    bulkDelete,
    startBulk: (ids: string[]) => setBulk({ ids, busy: false, error: null }),
    dialogs,
  };
}

const dateColumn: AnyColumnDef<AssetTransaction> = {
  id: 'date',
  accessorKey: 'transaction_date',
  header: 'Date',
  cell: ({ row }) => formatShortDate(row.original.transaction_date),
};
const descriptionColumn: AnyColumnDef<AssetTransaction> = {
  id: 'description',
  accessorKey: 'description',
  header: 'Description',
  cell: ({ getValue }) => <span className="block max-w-64 truncate">{getValue() as string}</span>,
};
const fromColumn: AnyColumnDef<AssetTransaction> = {
  id: 'from',
  accessorKey: 'source',
  header: 'From',
  cell: ({ getValue }) => (getValue() as string | null) || '-',
};

function TransactionsTab({ onExport }: { onExport: (s: ExportState) => void }) {
  const tab = useTransactionTab();
  const [filters, setFilters] = useState<FilterValues>(EMPTY_FILTERS);
  const rows = useMemo(
    () => filterTransactions(tab.rows, { type: filters.type, site: filters.site, from: filters.from, to: filters.to }),
    [tab.rows, filters],
  );
  const totals = inOutTotals(rows);
  const filterDefs: FilterDefinition[] = [
    ...(tab.types.data && tab.types.data.length > 0
      ? [
          {
            key: 'type',
            label: 'Types',
            options: tab.types.data.map((t) => ({ value: t.id, label: capitalize(t.name) })),
          },
        ]
      : []),
    tab.siteFilter,
  ];

  const sheets: ExportSheet[] = [
    {
      name: 'Transactions',
      columns: [
        { key: 'date', header: 'Date', format: 'date' },
        { key: 'category', header: 'Category' },
        { key: 'description', header: 'Description' },
        { key: 'source', header: 'From' },
        { key: 'destination', header: 'To' },
        { key: 'amount', header: 'Amount', format: 'currency' },
        { key: 'recurring', header: 'Recurring' },
        { key: 'notes', header: 'Notes' },
      ],
      rows: rows.map((r) => ({
        date: r.transaction_date,
        category: r.category,
        description: r.description ?? '',
        source: r.source ?? '',
        destination: r.destination ?? '',
        amount: toAmount(r.amount),
        recurring: r.is_recurring ? 'Yes' : '',
        notes: r.notes ?? '',
      })),
    },
  ];
  const filename = exportFileName('asset-transactions', { from: filters.from, to: filters.to });
  useEffect(() => onExport({ sheets, filename }));

  const columns: AnyColumnDef<AssetTransaction>[] = [
    dateColumn,
    {
      id: 'category',
      accessorKey: 'category',
      header: 'Category',
      cell: ({ row }) => {
        const tone = categoryTone(row.original.category);
        return <span className={cn('font-medium', tone && TONE_CLASS[tone])}>{capitalize(row.original.category)}</span>;
      },
    },
    descriptionColumn,
    fromColumn,
    {
      id: 'to',
      accessorKey: 'destination',
      header: 'To',
      cell: ({ getValue }) => (getValue() as string | null) || '-',
    },
    {
      id: 'amount',
      accessorFn: (r) => toAmount(r.amount),
      header: 'Amount',
      cell: ({ row }) => {
        const amount = toAmount(row.original.amount);
        return isTransfer(row.original) ? (
          <span className="text-muted-foreground" data-testid="transfer-amount">
            {formatCurrency(Math.abs(amount))}
          </span>
        ) : (
          signedAmount(amount)
        );
      },
    },
    {
      id: 'recurring',
      accessorKey: 'is_recurring',
      header: 'Recurring',
      cell: ({ getValue }) => (getValue() ? <Badge variant="secondary">Recurring</Badge> : null),
    },
    {
      id: 'notes',
      accessorKey: 'notes',
      header: 'Notes',
      cell: ({ getValue }) => (
        <span className="block max-w-48 truncate text-muted-foreground">{(getValue() as string | null) ?? ''}</span>
      ),
    },
    tab.actions('Delete this transaction?'),
  ];

  return (
    <div className="space-y-4" data-testid="transactions-tab">
      <FilterBar filters={filterDefs} values={filters} onChange={setFilters} />
      <div className="grid gap-4 sm:grid-cols-2">
        <Figure label="Total In" value={formatCurrency(totals.totalIn)} className="text-success" testId="total-in" />
        <Figure
          label="Total Out"
          value={formatCurrency(totals.totalOut)}
          className="text-destructive"
          testId="total-out"
        />
      </div>
      <div className="flex justify-end">
        <Button onClick={() => tab.open(null)}>
          <Plus className="h-4 w-4" /> Add Transaction
        </Button>
      </div>
      <DataTable
        columns={columns}
        data={rows}
        searchColumn="description"
        searchPlaceholder="Search descriptions..."
        mobileColumns={['date', 'amount', 'category']}
        initialColumnVisibility={{ notes: false }}
        onBulkDelete={tab.bulkDelete}
        onBulkEdit={tab.startBulk}
      />
      {tab.dialogs}
    </div>
  );
}

function RakebackTab({ onExport }: { onExport: (s: ExportState) => void }) {
  const tab = useTransactionTab();
  const [filters, setFilters] = useState<FilterValues>(EMPTY_FILTERS);
  const rows = useMemo(
    () => filterTransactions(rakebackRows(tab.rows), { site: filters.site, from: filters.from, to: filters.to }),
    [tab.rows, filters],
  );
  const totals = rakebackTotals(rows);
  const sheets: ExportSheet[] = [
    {
      name: 'Rakeback & Bonuses',
      columns: [
        { key: 'date', header: 'Date', format: 'date' },
        { key: 'type', header: 'Type' },
        { key: 'description', header: 'Description' },
        { key: 'source', header: 'From' },
        { key: 'amount', header: 'Amount', format: 'currency' },
      ],
      rows: rows.map((r) => ({
        date: r.transaction_date,
        type: r.category,
        description: r.description ?? '',
        source: r.source ?? '',
        amount: toAmount(r.amount),
      })),
    },
  ];
  const filename = exportFileName('rakeback-bonuses', { from: filters.from, to: filters.to });
  useEffect(() => onExport({ sheets, filename }));

  const columns: AnyColumnDef<AssetTransaction>[] = [
    dateColumn,
    {
      id: 'type',
      accessorKey: 'category',
      header: 'Type',
      cell: ({ row }) => <span className="font-medium text-success">{capitalize(row.original.category)}</span>,
    },
    descriptionColumn,
    fromColumn,
    {
      id: 'amount',
      accessorFn: (r) => toAmount(r.amount),
      header: 'Amount',
      cell: ({ row }) => signedAmount(toAmount(row.original.amount)),
    },
    tab.actions('Delete this entry?'),
  ];

  return (
    <div className="space-y-4" data-testid="rakeback-tab">
      <FilterBar filters={[tab.siteFilter]} values={filters} onChange={setFilters} />
      <div className="grid gap-4 sm:grid-cols-3">
        <Figure label="Total Rakeback" value={formatCurrency(totals.rakeback)} className="text-success" />
        <Figure label="Total Bonuses" value={formatCurrency(totals.bonus)} className="text-success" />
        <Figure label="Combined Total" value={formatCurrency(totals.combined)} className="text-success" />
      </div>
      <div className="flex flex-wrap items-center justify-between gap-2">
        <p className="text-sm text-muted-foreground">{entriesLabel(rows.length)}</p>
        <div className="flex gap-2">
          <Button variant="outline" onClick={() => tab.open(null, 'bonus')}>
            <Plus className="h-4 w-4" /> Add Bonus
          </Button>
          <Button onClick={() => tab.open(null, 'rakeback')}>
            <Plus className="h-4 w-4" /> Add Rakeback
          </Button>
        </div>
      </div>
      <DataTable
        columns={columns}
        data={rows}
        searchColumn="description"
        searchPlaceholder="Search descriptions..."
        mobileColumns={['date', 'amount', 'from']}
        onBulkDelete={tab.bulkDelete}
        onBulkEdit={tab.startBulk}
      />
      {tab.dialogs}
    </div>
  );
}

const FUND_ICONS: Record<string, typeof Landmark> = { bank: Landmark, crypto: Bitcoin, other: Wallet };

function FundForm({ fund, onDone }: { fund: OffsiteFund | null; onDone: () => void }) {
  const cache = useQueryClient();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const categories = useBankrollCategories();
  const [initial] = useState(() => fundFormValues(fund));
  const [values, setValues] = useState<FundFormValues>(initial);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const dirty = JSON.stringify(values) !== JSON.stringify(initial);
  const set = <K extends keyof FundFormValues>(k: K, v: FundFormValues[K]) => setValues((x) => ({ ...x, [k]: v }));

  const submit = async (e: React.FormEvent) => {
    e.preventDefault();
    if (saving || !userId || values.name.trim() === '') return;
    setSaving(true);
    setError(null);
    try {
      await saveFund(cache, userId, fundPayload(values, fund ? initial : null), fund?.id);
      onDone();
    } catch (err) {
      setError(errorMessage(err, 'Unknown error'));
      setSaving(false);
    }
  };

  return (
    <FormDialog
      title={fund ? 'Edit Fund' : 'Add Fund'}
      titleId="fund-form-title"
      testId="fund-form"
      unsaved={dirty}
      onClose={onDone}
      onSubmit={submit}
    >
      <div className="space-y-1.5">
        <Label htmlFor="fund-name">Name</Label>
        <Input
          id="fund-name"
          placeholder="e.g. Chase Checking, Binance Wallet"
          value={values.name}
          onChange={(e) => set('name', e.target.value)}
        />
      </div>
      <div className="space-y-1.5">
        <Label htmlFor="fund-type">Type</Label>
        <Select id="fund-type" value={values.fund_type} onChange={(e) => set('fund_type', e.target.value as FundType)}>
          {FUND_TYPES.map((t) => (
            <option key={t.value} value={t.value}>
              {t.label}
            </option>
          ))}
        </Select>
      </div>
      <div className="space-y-1.5">
        <Label htmlFor="fund-balance">Current Balance ($)</Label>
        <Input
          id="fund-balance"
          type="number"
          step="0.01"
          placeholder="0.00"
          value={values.current_balance}
          onChange={(e) => set('current_balance', e.target.value)}
        />
      </div>
      <BankrollCategorySelect
        id="fund-category"
        categories={categories.data ?? []}
        value={values.bankroll_category_id}
        onChange={(v) => set('bankroll_category_id', v)}
      />
      <div className="space-y-1.5">
        <Label htmlFor="fund-pct">Allocation % (counts toward bankroll)</Label>
        <Input
          id="fund-pct"
          type="number"
          min="0"
          max="100"
          step="1"
          value={values.bankroll_allocation_pct}
          onChange={(e) => set('bankroll_allocation_pct', e.target.value)}
        />
      </div>
      {error && (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      )}
      <DialogFooter>
        <Button variant="outline" onClick={onDone}>
          Cancel
        </Button>
        <Button type="submit" disabled={saving || values.name.trim() === ''}>
          {saving ? 'Saving...' : fund ? 'Save Changes' : 'Add Fund'}
        </Button>
      </DialogFooter>
    </FormDialog>
  );
}

function OffsiteFundsTab({ onExport }: { onExport: (s: ExportState) => void }) {
  const cache = useQueryClient();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const funds = useOffsiteFunds();
  const categories = useBankrollCategories();
  const { confirm, ConfirmDialog } = useConfirmDialog();
  const [form, setForm] = useState<{ fund: OffsiteFund | null; key: number } | null>(null);
  const list = funds.data ?? [];
  const totals = fundTotals(list);

  const sheets: ExportSheet[] = [
    {
      name: 'Offsite Funds',
      columns: [
        { key: 'name', header: 'Name' },
        { key: 'type', header: 'Type' },
        { key: 'balance', header: 'Balance', format: 'currency' },
        { key: 'allocation', header: 'Allocation', format: 'percent' },
      ],
      rows: list.map((f) => ({
        name: f.name,
        type: f.fund_type,
        balance: toAmount(f.current_balance),
        allocation: allocationPct(f.bankroll_allocation_pct),
      })),
    },
  ];
  useEffect(() => onExport({ sheets, filename: exportFileName('offsite-funds') }));

  const remove = async (fund: OffsiteFund) => {
    const ok = await confirm({
      title: 'Delete this fund?',
      description: 'This action cannot be undone.',
      confirmLabel: 'Delete',
      variant: 'destructive',
    });
    if (!ok || !userId) return;
    try {
      await deleteFund(cache, userId, fund.id);
    } catch (err) {
      console.error('[Quillarbent] Fund delete failed:', err);
    }
  };

  return (
    <div className="space-y-4" data-testid="funds-tab">
      <div className="grid gap-4 sm:grid-cols-3">
        <Figure label="Total Balance" value={formatCurrency(totals.total)} testId="funds-total" />
        <Figure
          label="Effective (after allocation %)"
          value={formatCurrency(totals.effective)}
          className="text-success"
        />
        <Figure label="Accounts / Wallets" value={String(totals.count)} />
      </div>
      <Card>
        <CardHeader className="flex flex-row items-center justify-between space-y-0">
          <CardTitle>Accounts &amp; Wallets</CardTitle>
          <Button size="sm" onClick={() => setForm((f) => ({ fund: null, key: (f?.key ?? 0) + 1 }))}>
            <Plus className="h-4 w-4" /> Add Fund
          </Button>
        </CardHeader>
        <CardContent>
          {list.length === 0 ? (
            <div className="py-6 text-center text-sm text-muted-foreground">
              <p>No offsite funds added yet.</p>
              <p>Add bank accounts, crypto wallets, or other holdings.</p>
            </div>
          ) : (
            <ul className="divide-y">
              {list.map((f) => {
                const Icon = FUND_ICONS[f.fund_type] ?? Wallet;
                const pct = allocationPct(f.bankroll_allocation_pct);
                const category = categories.data?.find((c) => c.id === f.bankroll_category_id);
                return (
                  <li key={f.id} className="group flex items-center gap-3 py-3" data-testid="fund-row">
                    <Icon className="h-5 w-5 shrink-0 text-muted-foreground" />
                    <div className="min-w-0 flex-1">
                      <div className="flex flex-wrap items-center gap-2">
                        <span className="font-medium">{f.name}</span>
                        <Badge variant="secondary">{fundTypeLabel(f.fund_type)}</Badge>
                        {category && <Badge variant="outline">{category.name}</Badge>}
                      </div>
                      <p className="text-xs text-muted-foreground">
                        {pct}% allocation
                        {pct < 100 && (
                          <span className="text-success"> → {formatCurrency(effectiveFundBalance(f))} effective</span>
                        )}
                      </p>
                    </div>
                    <RowActions
                      className="opacity-0 transition-opacity group-hover:opacity-100 group-focus-within:opacity-100"
                      editLabel="Edit fund"
                      deleteLabel="Delete fund"
                      onEdit={() => setForm((x) => ({ fund: f, key: (x?.key ?? 0) + 1 }))}
                      onDelete={() => void remove(f)}
                    />
                    <span className="font-semibold tabular-nums" data-testid="fund-balance">
                      {formatCurrency(toAmount(f.current_balance))}
                    </span>
                  </li>
                );
              })}
            </ul>
          )}
        </CardContent>
      </Card>
      {form && <FundForm key={form.key} fund={form.fund} onDone={() => setForm(null)} />}
      <ConfirmDialog />
    </div>
  );
}

export function AssetsPage() {
  const [tab, setTab] = useState<Tab>('transactions');
  const [exportState, setExportState] = useState<ExportState | null>(null);
  // the active tab hands its sheets over on every render; keep the last only when it changed
  const onExport = useMemo(
    () => (s: ExportState) => setExportState((prev) => (prev && JSON.stringify(prev) === JSON.stringify(s) ? prev : s)),
    [],
  );
  return (
    <>
      <PageHeader title="Assets" headerExtra={<AssetsExportMenu state={exportState} />} />
      <div className="space-y-4 p-4 md:p-6" data-testid="assets-page">
        <div role="tablist" className="inline-flex rounded-md bg-muted p-1">
          {TABS.map((t) => (
            <button
              key={t.id}
              role="tab"
              aria-selected={tab === t.id}
              className={cn(
                'rounded px-3 py-1.5 text-sm font-medium transition-colors',
                tab === t.id ? 'bg-background text-foreground shadow' : 'text-muted-foreground hover:text-foreground',
              )}
              onClick={() => setTab(t.id)}
            >
              {t.label}
            </button>
          ))}
        </div>
        {tab === 'transactions' && <TransactionsTab onExport={onExport} />}
        {tab === 'rakeback' && <RakebackTab onExport={onExport} />}
        {tab === 'funds' && <OffsiteFundsTab onExport={onExport} />}
      </div>
    </>
  );
}
