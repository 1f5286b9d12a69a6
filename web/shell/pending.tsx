// Stand-ins for screens and hooks that other parts of the front end provide.
// Each is swapped for the real one as it arrives.
import { PageHeader } from '@/ui/PageHeader';

export function PlaceholderPage({ title }: { title: string }) {
  return (
    <>
      <PageHeader title={title} />
      <div className="p-4 md:p-6" data-testid="placeholder-page">
        <p className="text-sm text-muted-foreground">{title} is not available yet.</p>
      </div>
    </>
  );
}

export function StandalonePlaceholder({ title }: { title: string }) {
  return (
    <main className="flex min-h-dvh items-center justify-center p-4" data-testid="standalone-page">
      <p className="text-sm text-muted-foreground">{title}</p>
    </main>
  );
}
