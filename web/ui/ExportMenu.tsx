import { useState, type RefObject } from 'react';
import { Download } from 'lucide-react';
import { Button } from './button';
import { Popover } from './popover';
import { exportCsv, exportPng, exportXlsx, type ExportSheet } from './export';
import { errorMessage } from '@/data/network';

export interface ExportMenuProps {
  sheets: ExportSheet[];
  filename: string;
  chartRef?: RefObject<HTMLElement | null>;
  disabled?: boolean;
}

export function ExportMenu({ sheets, filename, chartRef, disabled }: ExportMenuProps) {
  const [open, setOpen] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);
  const empty = !sheets?.[0] || sheets[0].rows.length === 0;
  const run = (fn: () => Promise<void>) => {
    setOpen(false);
    setFailure(null);
    void fn().catch((err) => {
      console.error('Export failed:', err);
      setFailure(errorMessage(err, 'The file could not be written.'));
    });
  };
  const close = () => {
    setOpen(false);
    setFailure(null);
  };
  const item =
    'flex w-full cursor-pointer items-center rounded-sm px-2 py-1.5 text-left text-sm hover:bg-accent hover:text-accent-foreground';
  return (
    <Popover
      open={open || failure !== null}
      onClose={close}
      align="end"
      width="auto"
      className="min-w-36"
      trigger={
        <Button
          variant="outline"
          size="sm"
          disabled={disabled || empty}
          onClick={() => {
            setFailure(null);
            setOpen((o) => !o);
          }}
          aria-haspopup="menu"
        >
          <Download className="h-4 w-4" /> Export
        </Button>
      }
    >
      {failure !== null ? (
        <div role="alert" className="max-w-72 px-2 py-1.5 text-sm text-destructive">
          <p className="font-medium">Export failed</p>
          <p className="break-words text-xs">{failure}</p>
        </div>
      ) : (
        <div role="menu">
          <button type="button" role="menuitem" className={item} onClick={() => run(() => exportCsv(sheets, filename))}>
            Export CSV
          </button>
          <button
            type="button"
            role="menuitem"
            className={item}
            onClick={() => run(() => exportXlsx(sheets, filename))}
          >
            Export XLSX
          </button>
          {chartRef && (
            <button
              type="button"
              role="menuitem"
              className={item}
              onClick={() => run(() => exportPng(chartRef, filename))}
            >
              Export PNG
            </button>
          )}
        </div>
      )}
    </Popover>
  );
}
