// The edit and delete buttons at the end of a table row.

import type { ReactNode } from 'react';
import { Pencil, Trash2 } from 'lucide-react';
import { Button } from './button';
import { cn } from './cn';
import { ACTIONS_COLUMN_ID, type AnyColumnDef } from './DataTable';

export function RowActions({
  onEdit,
  onDelete,
  editLabel = 'Edit',
  deleteLabel = 'Delete',
  className,
}: {
  onEdit: () => void;
  onDelete: () => void;
  editLabel?: string;
  deleteLabel?: string;
  className?: string;
}) {
  return (
    <div className={cn('flex justify-end gap-1', className)}>
      <Button variant="ghost" size="icon" className="h-8 w-8" aria-label={editLabel} onClick={onEdit}>
        <Pencil className="h-4 w-4" />
      </Button>
      <Button
        variant="ghost"
        size="icon"
        className="h-8 w-8 text-destructive"
        aria-label={deleteLabel}
        onClick={onDelete}
      >
        <Trash2 className="h-4 w-4" />
      </Button>
    </div>
  );
}

/** The unsorted, unnamed last column that holds a row's actions. */
export function actionsColumn<T>(cell: (row: T) => ReactNode): AnyColumnDef<T> {
  return {
    id: ACTIONS_COLUMN_ID,
    header: '',
    enableSorting: false,
    cell: ({ row }) => cell(row.original),
  };
}
