import { useMemo, useState } from 'react';
import { useParams } from 'react-router-dom';
import type { ColumnDef } from '@tanstack/react-table';
import { Plus, TrendingDown, TrendingUp } from 'lucide-react';
import {
  AdjustedToggle,
  Button,
  Card,
  cn,
  DataTable,
  Dialog,
  DialogContent,
  ExportMenu,
  exportFileName,
  FilterBar,
  formatCurrency,
  formatShortDate,
  formatStakes,
  useConfirmDialog,
  type FilterDefinition,
  type FilterValues,
} from '@/ui';
import { errorMessage } from '@/data/network';
import { useUiStore } from '@/data/uiStore';
import { PageHeader } from '@/ui/PageHeader';
import { actionsColumn, RowActions } from '@/ui/RowActions';
import { nonPlaySiteIds } from './balanceRules';
import { BulkEditSessionsForm } from './BulkEditSessionsForm';
import { EditTournamentGroupForm } from './EditTournamentGroupForm';
import { LiveButtons, LiveCards, LiveDialogs, useLiveDialogs } from './LivePlay';
import {
  bulkDeleteLocalFirst,
  bulkUpdateLocalFirst,
  deleteLocalFirst,
  useCategories,
  useNotify,
  useSessions,
  useSites,
  useStakes,
} from './queries';
import { signedCurrencyText } from './rules';
import {
  buildDisplayRows,
  buildSessionsExportSheet,
  customFieldColumns,
  customValueText,
  deleteConfirmTitle,
  expandSelectedIds,
  filterSessionRows,
  formatDurationCell,
  fullMembership,
  membersOf,
  profitFunction,
  sessionTotals,
  siteIdForSlug,
  type DisplayRow,
} from './sessionList';
import { SessionForm } from './SessionForm';
import type { SessionRow } from './types';
import { SiteDot } from './widgets';

const EMPTY_FILTERS: FilterValues = { site: '', category: '', gameType: '', from: '', to: '', quickRange: '' };

type DialogState =
  | { kind: 'none' }
  | { kind: 'form'; session?: SessionRow }
  | { kind: 'group'; members: SessionRow[] }
  | { kind: 'bulk'; ids: string[] };

export function SessionsPage() {
  const { siteSlug } = useParams();
  const sitesQuery = useSites();
  const sites = useMemo(() => sitesQuery.data ?? [], [sitesQuery.data]);
  const categoriesData = useCategories().data;
  const stakesData = useStakes().data;
  const categories = useMemo(() => categoriesData ?? [], [categoriesData]);
  const stakes = useMemo(() => stakesData ?? [], [stakesData]);
  const sessionsQuery = useSessions();
  const rows = useMemo(() => sessionsQuery.data ?? [], [sessionsQuery.data]);
  const adjusted = useUiStore((s) => s.allocationAdjusted.sessions);
  const setAllocationAdjusted = useUiStore((s) => s.setAllocationAdjusted);
  const notify = useNotify();
  const { confirm, ConfirmDialog } = useConfirmDialog();

  const [filters, setFilters] = useState<FilterValues>(EMPTY_FILTERS);
  const [dialog, setDialog] = useState<DialogState>({ kind: 'none' });
  const [bulkPending, setBulkPending] = useState(false);
  const [bulkError, setBulkError] = useState<string | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);

  // The route's site becomes the site filter whenever it changes; the player may change the filter afterwards.
  const routeSite = siteIdForSlug(sites, siteSlug);
  const [appliedRouteSite, setAppliedRouteSite] = useState<string | null>(null);
  if (appliedRouteSite !== routeSite) {
    setAppliedRouteSite(routeSite);
    setFilters((f) => ({ ...f, site: routeSite }));
  }

  const siteById = useMemo(() => new Map(sites.map((s) => [s.id, s])), [sites]);
  const catById = useMemo(() => new Map(categories.map((c) => [c.id, c])), [categories]);
  const stakeText = useMemo(() => new Map(stakes.map((s) => [s.id, formatStakes(s)])), [stakes]);
  const nonPlay = useMemo(() => nonPlaySiteIds(sites), [sites]);
  const filtered = useMemo(() => filterSessionRows(rows, filters), [rows, filters]);
  const membership = useMemo(() => fullMembership(rows), [rows]);
  const profitOf = useMemo(() => profitFunction(sites, adjusted), [sites, adjusted]);
  const display = useMemo(() => buildDisplayRows(filtered), [filtered]);
  // A new list when the shown profit changes: the table keeps cell values per row object of a list.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const tableRows = useMemo(() => display.slice(), [display, profitOf]);
  const totals = useMemo(() => sessionTotals(filtered, nonPlay, profitOf), [filtered, nonPlay, profitOf]);
  const customColumns = useMemo(() => customFieldColumns(sites), [sites]);
  const sheet = useMemo(
    () => buildSessionsExportSheet(filtered, { sites, categories, stakes, profitOf }),
    [filtered, sites, categories, stakes, profitOf],
  );

  const filteredSite = filters.site ? siteById.get(filters.site) : undefined;
  const title = filteredSite ? `${filteredSite.name} Sessions` : 'All Sessions';

  const siteName = (r: SessionRow) => siteById.get(r.site_id)?.name ?? r.poker_sites?.name ?? '';
  const siteColor = (r: SessionRow) => siteById.get(r.site_id)?.color ?? r.poker_sites?.color ?? null;

  const editRow = (r: DisplayRow) => {
    if (r.members) setDialog({ kind: 'group', members: membersOf(r, membership) });
    else setDialog({ kind: 'form', session: r });
  };

  const deleteRow = async (r: DisplayRow) => {
    const members = membersOf(r, membership);
    const ok = await confirm({
      title: deleteConfirmTitle(members.length),
      description: 'This action cannot be undone.',
      confirmLabel: 'Delete',
      variant: 'destructive',
    });
    if (!ok) return;
    setActionError(null);
    try {
      if (members.length > 1)
        await bulkDeleteLocalFirst(
          'sessions',
          members.map((m) => m.id),
        );
      else await deleteLocalFirst('sessions', members[0].id);
      notify('sessions');
    } catch (err) {
      setActionError(errorMessage(err, 'Delete failed'));
    }
  };

  const bulkDelete = async (ids: string[]) => {
    setActionError(null);
    try {
      await bulkDeleteLocalFirst('sessions', expandSelectedIds(ids, membership));
      notify('sessions');
    } catch (err) {
      setActionError(errorMessage(err, 'Delete failed'));
    }
  };

  const bulkEdit = (ids: string[]) => {
    if (ids.length === 1) {
      const r = display.find((d) => d.id === ids[0]);
      if (r) editRow(r);
      return;
    }
    setBulkError(null);
    setDialog({ kind: 'bulk', ids: expandSelectedIds(ids, membership) });
  };

  const applyBulk = async (changes: Record<string, string>) => {
    if (dialog.kind !== 'bulk') return;
    setBulkPending(true);
    setBulkError(null);
    try {
      await bulkUpdateLocalFirst('sessions', dialog.ids, changes);
      notify('sessions');
      setDialog({ kind: 'none' });
    } catch (err) {
      setBulkError(errorMessage(err, 'Update failed'));
    } finally {
      setBulkPending(false);
    }
  };

  const columns = useMemo<ColumnDef<DisplayRow, unknown>[]>(
    () => [
      {
        accessorKey: 'session_date',
        header: 'Date',
        cell: ({ row }) => <span className="whitespace-nowrap">{formatShortDate(row.original.session_date)}</span>,
      },
      {
        id: 'site',
        header: 'Site',
        accessorFn: (r) => siteName(r),
        cell: ({ row }) => (
          <div className="flex items-center gap-2 whitespace-nowrap">
            <SiteDot color={siteColor(row.original)} />
            <span>{siteName(row.original)}</span>
            {row.original.members && (
              <button
                type="button"
                title="View or edit the tournaments in this session"
                onClick={() => editRow(row.original)}
                className="cursor-pointer rounded-full border bg-secondary px-2 py-0.5 text-xs text-secondary-foreground hover:bg-accent"
              >
                {row.original.members.length} tourneys
              </button>
            )}
          </div>
        ),
      },
      {
        id: 'starting',
        header: 'Starting',
        accessorFn: (r) => Number(r.starting_balance) || 0,
        cell: ({ getValue }) => formatCurrency(getValue() as number),
      },
      {
        id: 'ending',
        header: 'Ending',
        accessorFn: (r) => Number(r.ending_balance) || 0,
        cell: ({ getValue }) => formatCurrency(getValue() as number),
      },
      {
        id: 'profit',
        header: 'Profit',
        accessorFn: (r) => profitOf(r),
        cell: ({ getValue }) => {
          const v = getValue() as number;
          return (
            <span className={cn('whitespace-nowrap font-medium', v >= 0 ? 'text-success' : 'text-destructive')}>
              {signedCurrencyText(v, formatCurrency)}
            </span>
          );
        },
      },
      {
        id: 'duration',
        header: 'Duration',
        accessorFn: (r) => r.duration_minutes ?? 0,
        cell: ({ row }) => formatDurationCell(row.original.duration_minutes),
      },
      {
        id: 'hands',
        header: 'Hands',
        accessorFn: (r) => r.hands_played ?? -1,
        cell: ({ row }) => (row.original.hands_played ?? '-').toLocaleString(),
      },
      { id: 'stakes', header: 'Stakes', accessorFn: (r) => (r.stake_id && stakeText.get(r.stake_id)) || '-' },
      { id: 'game', header: 'Game', accessorFn: (r) => r.game_type || '-' },
      {
        accessorKey: 'notes',
        header: 'Notes',
        cell: ({ row }) => <div className="max-w-[200px] truncate">{row.original.notes || '-'}</div>,
      },
      {
        id: 'category',
        header: 'Category',
        accessorFn: (r) => (r.category_id && (catById.get(r.category_id)?.name ?? r.bankroll_categories?.name)) || '-',
        cell: ({ row, getValue }) => {
          const c = row.original.category_id ? catById.get(row.original.category_id) : undefined;
          const name = getValue() as string;
          return name === '-' ? (
            '-'
          ) : (
            <span className="flex items-center gap-2 whitespace-nowrap">
              <SiteDot color={c?.color ?? row.original.bankroll_categories?.color} />
              {name}
            </span>
          );
        },
      },
      ...customColumns.map((c): ColumnDef<DisplayRow, unknown> => ({
        id: `custom_${c.key}`,
        header: c.label,
        accessorFn: (r) => customValueText(r, c.key) || '-',
      })),
      actionsColumn<DisplayRow>((r) => <RowActions onEdit={() => editRow(r)} onDelete={() => void deleteRow(r)} />),
    ],
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [siteById, catById, stakeText, customColumns, membership, profitOf],
  );

  const filterDefs: FilterDefinition[] = [
    {
      key: 'site',
      label: 'Sites',
      options: sites
        .filter((s) => s.is_active !== false)
        .map((s) => ({ value: s.id, label: s.name, color: s.color ?? undefined })),
    },
    ...(categories.length > 0
      ? [
          {
            key: 'category',
            label: 'Categories',
            options: categories.map((c) => ({ value: c.id, label: c.name, color: c.color ?? undefined })),
          },
        ]
      : []),
    {
      key: 'gameType',
      label: 'Game',
      options: [
        { value: 'cash', label: 'Cash' },
        { value: 'tournament', label: 'Tournament' },
      ],
    },
  ];

  const closeDialog = () => setDialog({ kind: 'none' });
  const live = useLiveDialogs();

  return (
    <>
      <PageHeader
        title={title}
        headerExtra={
          <div className="flex items-center gap-3">
            {filtered.length > 0 && (
              <ExportMenu
                sheets={[sheet]}
                filename={exportFileName('sessions', { site: filteredSite?.name, from: filters.from, to: filters.to })}
              />
            )}
            <AdjustedToggle checked={adjusted} onChange={(v) => setAllocationAdjusted('sessions', v)} />
          </div>
        }
      />
      <div className="flex flex-col gap-4 p-4 md:p-6" data-testid="sessions-page">
        <LiveCards onOpen={live.setDialog} />
        <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
          <Card className="p-4" data-testid="total-pnl">
            <div className="flex items-center justify-between text-sm text-muted-foreground">
              Total P&amp;L
              {totals.totalPnl >= 0 ? (
                <TrendingUp className="h-4 w-4 text-success" />
              ) : (
                <TrendingDown className="h-4 w-4 text-destructive" />
              )}
            </div>
            <div
              className={cn('mt-1 text-2xl font-semibold', totals.totalPnl >= 0 ? 'text-success' : 'text-destructive')}
            >
              {signedCurrencyText(totals.totalPnl, formatCurrency)}
            </div>
          </Card>
          <Card className="p-4" data-testid="session-count">
            <div className="text-sm text-muted-foreground">Sessions</div>
            <div className="mt-1 text-2xl font-semibold">{totals.sessions}</div>
            {totals.studySessions > 0 && (
              <div className="text-xs text-muted-foreground">+{totals.studySessions} study</div>
            )}
          </Card>
          <Card className="p-4" data-testid="hours-played">
            <div className="text-sm text-muted-foreground">Hours Played</div>
            <div className="mt-1 text-2xl font-semibold">{totals.hoursText}</div>
            {totals.studyHours > 0 && (
              <div className="text-xs text-muted-foreground">+{totals.studyHours.toFixed(1)}h study</div>
            )}
          </Card>
        </div>
        <div className="flex flex-wrap gap-2">
          <LiveButtons onOpen={live.setDialog} />
          <Button size="lg" className="flex-1 sm:flex-none" onClick={() => setDialog({ kind: 'form' })}>
            <Plus className="h-4 w-4" /> Log Session
          </Button>
        </div>
        {actionError && (
          <p className="text-sm text-destructive" role="alert">
            {actionError}
          </p>
        )}
        {sessionsQuery.error && (
          <p className="text-sm text-destructive" role="alert">
            {errorMessage(sessionsQuery.error, 'Could not load sessions')}
          </p>
        )}
        <DataTable
          columns={columns}
          data={tableRows}
          searchColumn="notes"
          searchPlaceholder="Search notes..."
          mobileColumns={['session_date', 'site', 'profit']}
          onBulkDelete={(ids) => void bulkDelete(ids)}
          onBulkEdit={bulkEdit}
          toolbarLeading={<FilterBar filters={filterDefs} values={filters} onChange={setFilters} />}
        />
      </div>

      <Dialog open={dialog.kind === 'form'} onOpenChange={(o) => !o && closeDialog()}>
        <DialogContent onClose={closeDialog} className="md:max-w-2xl">
          {dialog.kind === 'form' && (
            <SessionForm
              sites={sites}
              defaultSiteId={dialog.session ? undefined : filters.site || undefined}
              session={dialog.session}
              onSuccess={() => {
                closeDialog();
                notify('sessions');
              }}
            />
          )}
        </DialogContent>
      </Dialog>
      <Dialog open={dialog.kind === 'group'} onOpenChange={(o) => !o && closeDialog()}>
        <DialogContent onClose={closeDialog} className="md:max-w-2xl">
          {dialog.kind === 'group' && (
            <EditTournamentGroupForm
              members={dialog.members}
              sites={sites}
              categories={categories}
              onSuccess={closeDialog}
            />
          )}
        </DialogContent>
      </Dialog>
      <Dialog open={dialog.kind === 'bulk'} onOpenChange={(o) => !o && closeDialog()}>
        <DialogContent onClose={closeDialog}>
          {dialog.kind === 'bulk' && (
            <BulkEditSessionsForm
              count={dialog.ids.length}
              sites={sites}
              stakesConfigs={stakes}
              isPending={bulkPending}
              error={bulkError}
              onSave={(c) => void applyBulk(c)}
            />
          )}
        </DialogContent>
      </Dialog>
      <LiveDialogs
        dialog={live.dialog}
        onClose={() => live.setDialog(null)}
        sites={sites}
        defaultSiteId={filters.site || undefined}
        onEnded={() => notify('sessions')}
      />
      <ConfirmDialog />
    </>
  );
}
