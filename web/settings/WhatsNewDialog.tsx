// Release notes come from the update manifest, which the package signature
// does not cover: Markdown without plugins (raw HTML stays text), no images
// (nothing is fetched when the dialog opens), and links open in the system
// browser instead of navigating this window.
import Markdown, { type Components } from 'react-markdown';
import { openUrl } from '@/host/bridge';
import { Button } from '@/ui/button';
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '@/ui/dialog';

export interface WhatsNewDialogProps {
  open: boolean;
  version: string | null;
  notes: string | null;
  onDismiss: () => void;
}

export function isWebLink(href: string | undefined): href is string {
  return typeof href === 'string' && /^https?:\/\//i.test(href);
}

const components: Components = {
  a: ({ href, children }) => (
    <a
      href={isWebLink(href) ? href : undefined}
      className="text-primary underline"
      onClick={(e) => {
        e.preventDefault();
        if (isWebLink(href)) openUrl(href).catch((err: unknown) => console.warn('[WhatsNewDialog] link', err));
      }}
    >
      {children}
    </a>
  ),
};

export function WhatsNewDialog({ open, version, notes, onDismiss }: WhatsNewDialogProps) {
  if (!version || !notes) return null;
  return (
    <Dialog open={open} onOpenChange={(next) => !next && onDismiss()}>
      <DialogContent onClose={onDismiss} data-testid="whats-new-dialog">
        <DialogHeader>
          <DialogTitle>What&apos;s New in v{version}</DialogTitle>
        </DialogHeader>
        <div className="release-notes max-h-[60vh] space-y-2 overflow-y-auto text-sm [&_h1]:text-lg [&_h1]:font-semibold [&_h2]:font-semibold [&_li]:ml-5 [&_ol]:list-decimal [&_ul]:list-disc">
          <Markdown components={components} disallowedElements={['img']} unwrapDisallowed={false}>
            {notes}
          </Markdown>
        </div>
        <DialogFooter>
          <Button onClick={onDismiss}>Got it</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
