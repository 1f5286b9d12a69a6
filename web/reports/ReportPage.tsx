import { useMemo } from 'react';
import { useParams } from 'react-router-dom';
import { CustomReportView } from './CustomReportView';
import { PageHeader } from '@/ui/PageHeader';
import { useSavedReport } from './queries';
import { normalizeReportConfig } from './storedConfig';

export const UNSUPPORTED_REPORT_TEXT = 'This report was created with an older version and is no longer supported.';

/** The page of one saved report. */
export function ReportPage() {
  const { id = '' } = useParams();
  const report = useSavedReport(id);
  const row = report.data;
  const config = useMemo(() => (row ? normalizeReportConfig(row.config) : null), [row]);
  let body = null;
  if (report.isError) {
    body = (
      <p className="text-sm text-destructive">
        {report.error instanceof Error ? report.error.message : 'The report could not be read.'}
      </p>
    );
  } else if (row === null) {
    body = <p className="text-sm text-muted-foreground">Report not found — it may have been deleted.</p>;
  } else if (row?.report_type === 'custom_v2' && config) {
    body = <CustomReportView key={row.id} reportId={row.id} config={config} />;
  } else if (row) {
    body = <p className="text-sm text-muted-foreground">{UNSUPPORTED_REPORT_TEXT}</p>;
  }
  return (
    <>
      <PageHeader backTo="/reports" backLabel="Reports" />
      <div className="p-6" data-testid="report-page">
        {body}
      </div>
    </>
  );
}
