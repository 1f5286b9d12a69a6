// A stored screenshot, shown through a signed link, fitted or at full size.

import { useState } from 'react';
import { Loader2 } from 'lucide-react';
import { Button } from '@/ui/button';
import { useHandImageUrl } from './queries';

export function HandScreenshot({ path }: { path: string | null }) {
  const url = useHandImageUrl(path);
  const [full, setFull] = useState(false);
  if (url.isLoading) {
    return (
      <p className="flex items-center gap-2 text-sm text-muted-foreground">
        <Loader2 className="h-4 w-4 animate-spin" />
        Loading screenshot…
      </p>
    );
  }
  if (url.isError || !url.data) {
    const message = url.error instanceof Error && url.error.message ? `: ${url.error.message}` : '';
    return <p className="text-sm text-destructive">Couldn't load the screenshot{message}.</p>;
  }
  return (
    <div className="space-y-2">
      <Button
        variant="outline"
        size="sm"
        title={full ? 'Fit to window' : 'Full size'}
        onClick={() => setFull((v) => !v)}
      >
        {full ? 'Fit' : 'Full size'}
      </Button>
      <div className={full ? 'max-h-[75vh] overflow-auto' : ''}>
        <img
          src={url.data}
          alt="Hand screenshot"
          onClick={() => setFull((v) => !v)}
          className={full ? 'max-w-none cursor-zoom-out' : 'max-h-[70vh] max-w-full cursor-zoom-in object-contain'}
        />
      </div>
    </div>
  );
}
