import { useEffect, useMemo, useState, type ReactNode } from 'react';
import {
  flexRender,
  getCoreRowModel,
  getFilteredRowModel,
  getPaginationRowModel,
  getSortedRowModel,
  useReactTable,
  type ColumnDef,
  type ColumnFiltersState,
  type FilterFn,
  type RowSelectionState,
  type SortingState,
  type Updater,
  type VisibilityState,
  type PaginationState,
} from '@tanstack/react-table';
import {
  ArrowUpDown,
  ChevronLeft,
  ChevronRight,
  Eye,
  EyeOff,
  RotateCcw,
  Search,
  SlidersHorizontal,
  X,
} from 'lucide-react';
import { cn } from './cn';
import { Button } from './button';
import { Checkbox } from './checkbox';
import { Input } from './input';
import { Popover } from './popover';
import { useConfirmDialog } from './useConfirmDialog';
import { useIsMobile } from './useIsMobile';

export const SELECT_COLUMN_ID = '__select__';
export const ACTIONS_COLUMN_ID = 'actions';

/** Keeps a row when its value, as text, contains the search text ignoring case; rows without a value are hidden. */
export const containsIgnoreCase: FilterFn<unknown> = (row, columnId, filterValue) => {
  const needle = String(filterValue ?? '').toLowerCase();
  if (!needle) return true;
  const value = row.getValue(columnId);
  if (value === null || value === undefined) return false;
  return String(value).toLowerCase().includes(needle);
};

function columnKey<T>(col: ColumnDef<T, unknown>): string | undefined {
  const c = col as { id?: string; accessorKey?: string };
  return c.id ?? c.accessorKey;
}

/** The display name of a column: its header text, else its id made readable ("site_name" → "Site Name"). */
export function columnDisplayName(id: string, header: unknown): string {
  if (typeof header === 'string' && header.trim() !== '') return header;
  return id
    .replace(/_/g, ' ')
    .replace(/\./g, ' › ')
    .split(' ')
    .map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w))
    .join(' ');
}

export function buildMobileVisibility(keys: string[], mobileColumns: string[]): VisibilityState {
  const map: VisibilityState = { [SELECT_COLUMN_ID]: false };
  for (const k of keys) {
    if (k === SELECT_COLUMN_ID) continue;
    map[k] = k === ACTIONS_COLUMN_ID || mobileColumns.includes(k);
  }
  return map;
}

// Columns of one table carry values of different types; TanStack's own
// column lists are typed this way.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type AnyColumnDef<T> = ColumnDef<T, any>;

export interface DataTableProps<T> {
  columns: AnyColumnDef<T>[];
  data: T[];
  searchColumn?: string;
  searchPlaceholder?: string;
  pageSize?: number;
  getRowId?: (row: T) => string;
  onBulkDelete?: (ids: string[]) => void;
  onBulkEdit?: (ids: string[]) => void;
  mobileColumns?: string[];
  initialColumnVisibility?: VisibilityState;
  toolbarLeading?: ReactNode;
}

const defaultRowId = (row: unknown) => String((row as { id?: unknown }).id);

export function DataTable<T>({
  columns,
  data,
  searchColumn,
  searchPlaceholder = 'Search...',
  pageSize = 20,
  getRowId,
  onBulkDelete,
  onBulkEdit,
  mobileColumns,
  initialColumnVisibility,
  toolbarLeading,
}: DataTableProps<T>) {
  const isMobile = useIsMobile();
  const { confirm, ConfirmDialog } = useConfirmDialog();
  const selectable = Boolean(onBulkDelete || onBulkEdit);

  const [sorting, setSorting] = useState<SortingState>([]);
  const [columnFilters, setColumnFilters] = useState<ColumnFiltersState>([]);
  const [rowSelection, setRowSelection] = useState<RowSelectionState>({});
  const [pagination, setPagination] = useState<PaginationState>({ pageIndex: 0, pageSize });
  const [columnVisibility, setColumnVisibility] = useState<VisibilityState>(() => initialColumnVisibility ?? {});

  useEffect(() => setPagination((p) => ({ ...p, pageSize })), [pageSize]);

  const allColumns = useMemo<AnyColumnDef<T>[]>(() => {
    const withSearch = columns.map((col) =>
      searchColumn && columnKey(col) === searchColumn
        ? ({ ...col, filterFn: containsIgnoreCase } as AnyColumnDef<T>)
        : col,
    );
    if (!selectable) return withSearch;
    const selectColumn: AnyColumnDef<T> = {
      id: SELECT_COLUMN_ID,
      enableSorting: false,
      enableHiding: true,
      size: 40,
      header: ({ table }) => (
        <Checkbox
          aria-label="Select page"
          checked={table.getIsAllPageRowsSelected()}
          indeterminate={!table.getIsAllPageRowsSelected() && table.getIsSomePageRowsSelected()}
          onChange={(e) => table.toggleAllPageRowsSelected(e.target.checked)}
        />
      ),
      cell: ({ row }) => (
        <Checkbox
          aria-label="Select row"
          checked={row.getIsSelected()}
          onClick={(e) => e.stopPropagation()}
          onChange={(e) => row.toggleSelected(e.target.checked)}
        />
      ),
    };
    return [selectColumn, ...withSearch];
  }, [columns, searchColumn, selectable]);

  const columnKeys = useMemo(() => allColumns.map((c) => columnKey(c)).filter((k): k is string => !!k), [allColumns]);
  const mobileKey = mobileColumns ? mobileColumns.join('\u0000') : null;
  const mobileVisibility = useMemo(
    () => (mobileColumns ? buildMobileVisibility(columnKeys, mobileColumns) : null),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [columnKeys, mobileKey],
  );

  // With a mobile column list the visibility follows the width of the window.
  useEffect(() => {
    if (!mobileVisibility) return;
    setColumnVisibility(isMobile ? mobileVisibility : (initialColumnVisibility ?? {}));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isMobile, mobileVisibility]);

  const firstPage = () => setPagination((p) => (p.pageIndex === 0 ? p : { ...p, pageIndex: 0 }));
  const onSortingChange = (u: Updater<SortingState>) => {
    setSorting(u);
    firstPage();
  };
  const onColumnFiltersChange = (u: Updater<ColumnFiltersState>) => {
    setColumnFilters(u);
    firstPage();
  };
  useEffect(firstPage, [data]);

  // The table instance changes identity under the same props; nothing here memoises on it.
  // eslint-disable-next-line react-hooks/incompatible-library
  const table = useReactTable<T>({
    data,
    columns: allColumns,
    state: { sorting, columnFilters, rowSelection, pagination, columnVisibility },
    getRowId: getRowId ?? (defaultRowId as (row: T) => string),
    enableRowSelection: selectable,
    autoResetPageIndex: false,
    onSortingChange,
    onColumnFiltersChange,
    onRowSelectionChange: setRowSelection,
    onPaginationChange: setPagination,
    onColumnVisibilityChange: setColumnVisibility,
    getCoreRowModel: getCoreRowModel(),
    getFilteredRowModel: getFilteredRowModel(),
    getSortedRowModel: getSortedRowModel(),
    getPaginationRowModel: getPaginationRowModel(),
  });

  // Selected ids come from the selection state itself, so rows on other pages
  // or hidden by the search stay selected and are passed on.
  const selectedIds = Object.keys(rowSelection).filter((id) => rowSelection[id]);
  const clearSelection = () => setRowSelection({});

  const pageCount = table.getPageCount();
  const searchValue = searchColumn
    ? ((table.getColumn(searchColumn)?.getFilterValue() as string | undefined) ?? '')
    : '';
  const pageRows = table.getRowModel().rows;
  const visibleColumnCount = table.getVisibleLeafColumns().length;

  const bulkDelete = async () => {
    const ids = selectedIds;
    const count = ids.length;
    const ok = await confirm({
      title: `Delete ${count} selected row${count === 1 ? '' : 's'}?`,
      description: 'This action cannot be undone.',
      confirmLabel: 'Delete',
      variant: 'destructive',
    });
    if (!ok) return;
    onBulkDelete?.(ids);
    clearSelection();
  };

  return (
    <div className="flex flex-col gap-3" data-testid="data-table">
      <div className="flex flex-col gap-2 md:flex-row md:flex-wrap md:items-center md:justify-between">
        <div className="min-w-0 flex-1">{toolbarLeading}</div>
        <div className="flex min-w-0 flex-col gap-2 sm:flex-row sm:flex-wrap sm:items-center sm:justify-end">
          {selectedIds.length > 0 && (
            <div
              className="flex items-center gap-2 rounded-md border border-primary/40 bg-primary/10 px-2 py-1 text-sm"
              data-testid="selection-bar"
            >
              <span className="font-medium">{selectedIds.length} selected</span>
              {onBulkEdit && (
                <Button
                  size="sm"
                  variant="outline"
                  className="h-7"
                  onClick={() => {
                    onBulkEdit(selectedIds);
                    clearSelection();
                  }}
                >
                  Edit
                </Button>
              )}
              {onBulkDelete && (
                <Button size="sm" variant="destructive" className="h-7" onClick={() => void bulkDelete()}>
                  Delete
                </Button>
              )}
              <Button
                size="icon"
                variant="ghost"
                className="h-7 w-7"
                aria-label="Clear selection"
                onClick={clearSelection}
              >
                <X className="h-4 w-4" />
              </Button>
            </div>
          )}
          {searchColumn && (
            <div className="relative">
              <Search className="pointer-events-none absolute left-2.5 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
              <Input
                value={searchValue}
                placeholder={searchPlaceholder}
                aria-label={searchPlaceholder}
                className="h-9 pl-8 sm:w-56"
                onChange={(e) => table.getColumn(searchColumn)?.setFilterValue(e.target.value || undefined)}
              />
            </div>
          )}
          {!isMobile && (
            <ColumnVisibilityMenu
              columns={table
                .getAllLeafColumns()
                .filter((c) => c.id !== SELECT_COLUMN_ID && c.id !== ACTIONS_COLUMN_ID)
                .map((c) => ({
                  id: c.id,
                  name: columnDisplayName(c.id, c.columnDef.header),
                  visible: c.getIsVisible(),
                }))}
              onToggle={(id, visible) => table.getColumn(id)?.toggleVisibility(visible)}
              onSetAll={(ids, visible) =>
                setColumnVisibility((v) => {
                  const next = { ...v };
                  for (const id of ids) next[id] = visible;
                  return next;
                })
              }
              onReset={() => {
                const base = isMobile && mobileVisibility ? mobileVisibility : (initialColumnVisibility ?? {});
                setColumnVisibility({ ...base });
              }}
            />
          )}
        </div>
      </div>

      <div className="overflow-x-auto rounded-md border">
        <table className="w-full caption-bottom text-sm">
          <thead className="border-b">
            {table.getHeaderGroups().map((hg) => (
              <tr key={hg.id}>
                {hg.headers.map((header) => {
                  const canSort = header.column.getCanSort();
                  return (
                    <th
                      key={header.id}
                      className={cn(
                        'h-10 px-3 text-left align-middle font-medium whitespace-nowrap text-muted-foreground',
                        header.column.id === SELECT_COLUMN_ID && 'w-10',
                      )}
                      aria-sort={
                        header.column.getIsSorted() === 'asc'
                          ? 'ascending'
                          : header.column.getIsSorted() === 'desc'
                            ? 'descending'
                            : undefined
                      }
                    >
                      {header.isPlaceholder ? null : canSort ? (
                        <button
                          type="button"
                          className="inline-flex cursor-pointer items-center gap-1 hover:text-foreground"
                          onClick={header.column.getToggleSortingHandler()}
                        >
                          {flexRender(header.column.columnDef.header, header.getContext())}
                          <ArrowUpDown className="h-3.5 w-3.5" />
                        </button>
                      ) : (
                        flexRender(header.column.columnDef.header, header.getContext())
                      )}
                    </th>
                  );
                })}
              </tr>
            ))}
          </thead>
          <tbody>
            {pageRows.length === 0 ? (
              <tr>
                <td colSpan={Math.max(1, visibleColumnCount)} className="h-24 text-center text-muted-foreground">
                  No data available.
                </td>
              </tr>
            ) : (
              pageRows.map((row) => (
                <tr
                  key={row.id}
                  data-state={row.getIsSelected() ? 'selected' : undefined}
                  className={cn(
                    'border-b transition-colors last:border-0 hover:bg-muted/50',
                    row.getIsSelected() && 'bg-primary/5',
                  )}
                >
                  {row.getVisibleCells().map((cell) => (
                    <td key={cell.id} className="px-3 py-2 align-middle">
                      {flexRender(cell.column.columnDef.cell, cell.getContext())}
                    </td>
                  ))}
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>

      {pageCount > 1 && (
        <div className="flex items-center justify-between gap-2 text-sm text-muted-foreground" data-testid="pager">
          <span>
            Page {pagination.pageIndex + 1} of {pageCount} ({data.length} rows)
          </span>
          <div className="flex gap-2">
            <Button
              variant="outline"
              size="sm"
              aria-label="Previous page"
              disabled={!table.getCanPreviousPage()}
              onClick={() => table.previousPage()}
            >
              <ChevronLeft className="h-4 w-4" />
            </Button>
            <Button
              variant="outline"
              size="sm"
              aria-label="Next page"
              disabled={!table.getCanNextPage()}
              onClick={() => table.nextPage()}
            >
              <ChevronRight className="h-4 w-4" />
            </Button>
          </div>
        </div>
      )}
      <ConfirmDialog />
    </div>
  );
}

interface VisibilityEntry {
  id: string;
  name: string;
  visible: boolean;
}

export function ColumnVisibilityMenu({
  columns,
  onToggle,
  onSetAll,
  onReset,
}: {
  columns: VisibilityEntry[];
  onToggle: (id: string, visible: boolean) => void;
  onSetAll: (ids: string[], visible: boolean) => void;
  onReset: () => void;
}) {
  const [open, setOpen] = useState(false);
  const visibleCount = columns.filter((c) => c.visible).length;
  const anyHidden = visibleCount < columns.length;
  const ids = columns.map((c) => c.id);
  return (
    <Popover
      open={open}
      onClose={() => setOpen(false)}
      align="end"
      width="md"
      trigger={
        <Button
          variant="outline"
          size="sm"
          className={cn('h-9', anyHidden && 'border-primary/50 bg-primary/10')}
          onClick={() => setOpen((o) => !o)}
        >
          <SlidersHorizontal className="h-4 w-4" />
          View
          <span className="rounded bg-muted px-1.5 text-xs text-muted-foreground">
            {visibleCount}/{columns.length}
          </span>
        </Button>
      }
    >
      <div className="flex items-center justify-between px-2 py-1.5">
        <span className="text-sm font-semibold">Show columns</span>
        <Button variant="ghost" size="sm" className="h-7 px-2 text-xs" onClick={onReset}>
          <RotateCcw className="h-3.5 w-3.5" />
          Reset
        </Button>
      </div>
      <div className="flex gap-1 px-2 pb-1">
        <Button variant="ghost" size="sm" className="h-7 px-2 text-xs" onClick={() => onSetAll(ids, true)}>
          <Eye className="h-3.5 w-3.5" /> Show all
        </Button>
        <Button variant="ghost" size="sm" className="h-7 px-2 text-xs" onClick={() => onSetAll(ids, false)}>
          <EyeOff className="h-3.5 w-3.5" /> Hide all
        </Button>
      </div>
      <div className="max-h-72 overflow-y-auto border-t pt-1">
        {columns.map((c) => (
          <label
            key={c.id}
            className="flex cursor-pointer items-center gap-2 rounded-sm px-2 py-1.5 text-sm hover:bg-accent"
          >
            <Checkbox size="sm" checked={c.visible} onChange={(e) => onToggle(c.id, e.target.checked)} />
            {c.name}
          </label>
        ))}
      </div>
    </Popover>
  );
}
