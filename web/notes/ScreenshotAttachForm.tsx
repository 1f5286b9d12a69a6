// Attach a screenshot of a hand: choose, drop or paste an image, say whose
// hand it is, and describe it.

import { useEffect, useMemo, useRef, useState } from 'react';
import { ImagePlus, Loader2 } from 'lucide-react';
import { useQueryClient } from '@tanstack/react-query';
import { Button } from '@/ui/button';
import { cn } from '@/ui/cn';
import { formatStakes } from '@/ui/format';
import { useAuthStore } from '@/data/authStore';
import { errorMessage } from '@/data/network';
import { validateHandImage } from './attach';
import { attachScreenshot, type AttachTarget } from './queries';
import {
  extractCards,
  noteDisplayText,
  type PlayerNoteRecord,
  type PlayerRecord,
  type SiteRecord,
  type StakeRecord,
} from './vocab';

const NEW_PLAYER = '__new__';

/** The first image file a paste carries, or null. */
export function imageFromPaste(e: Pick<ClipboardEvent, 'clipboardData'>): File | null {
  const items = e.clipboardData?.items;
  if (!items) return null;
  for (const item of Array.from(items)) {
    if (item.kind === 'file' && item.type.startsWith('image/')) return item.getAsFile();
  }
  return null;
}

function localMinute(d = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export interface ScreenshotAttachFormProps {
  player: PlayerRecord | null;
  noteId: string | null;
  players: readonly PlayerRecord[];
  notes: readonly PlayerNoteRecord[];
  sites: readonly SiteRecord[];
  stakes: readonly StakeRecord[];
  onSaved: (playerId: string) => void;
  onCancel: () => void;
}

export function ScreenshotAttachForm({
  player,
  noteId,
  players,
  notes,
  sites,
  stakes,
  onSaved,
  onCancel,
}: ScreenshotAttachFormProps) {
  const cache = useQueryClient();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const fileRef = useRef<HTMLInputElement>(null);
  const [file, setFile] = useState<File | null>(null);
  const [dragging, setDragging] = useState(false);
  const [choice, setChoice] = useState('');
  const [newName, setNewName] = useState('');
  const [newSite, setNewSite] = useState('');
  const [created, setCreated] = useState<PlayerRecord | null>(null);
  const [title, setTitle] = useState('');
  const [played, setPlayed] = useState(localMinute());
  const [stakesText, setStakesText] = useState('');
  const [cards, setCards] = useState('');
  const [net, setNet] = useState('');
  const [linkNote, setLinkNote] = useState(noteId ?? '');
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  const take = async (candidate: File | null | undefined) => {
    if (!candidate) return;
    const message = await validateHandImage(candidate);
    if (message) {
      setError(message);
      return;
    }
    setError(null);
    setFile(candidate);
  };

  // the preview's object link is released when the image changes or the form closes
  const preview = useMemo(() => (file ? URL.createObjectURL(file) : null), [file]);
  useEffect(
    () => () => {
      if (preview) URL.revokeObjectURL(preview);
    },
    [preview],
  );

  // a pasted image is taken while this form is open
  useEffect(() => {
    const onPaste = (e: ClipboardEvent) => {
      const image = imageFromPaste(e);
      if (!image) return;
      e.preventDefault();
      void take(image);
    };
    window.addEventListener('paste', onPaste);
    return () => window.removeEventListener('paste', onPaste);
  }, []);

  const chosen =
    created ?? player ?? (choice && choice !== NEW_PLAYER ? (players.find((p) => p.id === choice) ?? null) : null);
  const target: AttachTarget | null = chosen
    ? { kind: 'existing', player: chosen }
    : choice === NEW_PLAYER
      ? { kind: 'new', name: newName, siteId: newSite || null }
      : null;
  const playerNotes = chosen ? notes.filter((n) => n.player_id === chosen.id) : [];
  const siteName = chosen
    ? (sites.find((s) => s.id === chosen.site_id)?.name ?? null)
    : (sites.find((s) => s.id === newSite)?.name ?? null);
  const allowed =
    Boolean(file) && !saving && target !== null && (target.kind === 'existing' || target.name.trim() !== '');

  const save = async () => {
    if (!userId) return;
    setSaving(true);
    setError(null);
    try {
      const id = await attachScreenshot(cache, {
        userId,
        target,
        file,
        fileName: file?.name ?? null,
        noteId: linkNote || null,
        title,
        played,
        stakes: stakesText,
        cards,
        net,
        siteName,
        onPlayerCreated: setCreated,
      });
      onSaved(id);
    } catch (err) {
      setError(errorMessage(err, 'Something went wrong'));
    } finally {
      setSaving(false);
    }
  };

  const field = 'h-9 w-full rounded-md border border-input bg-background px-2.5 text-sm';
  return (
    <div className="space-y-3" data-testid="screenshot-form">
      {preview ? (
        <div className="space-y-2">
          <img src={preview} alt="Screenshot preview" className="max-h-64 rounded-md border object-contain" />
          <Button variant="outline" size="sm" onClick={() => setFile(null)}>
            Change
          </Button>
        </div>
      ) : (
        <button
          type="button"
          onClick={() => fileRef.current?.click()}
          onDragOver={(e) => {
            e.preventDefault();
            setDragging(true);
          }}
          onDragLeave={() => setDragging(false)}
          onDrop={(e) => {
            e.preventDefault();
            setDragging(false);
            void take(e.dataTransfer.files[0]);
          }}
          className={cn(
            'flex w-full cursor-pointer flex-col items-center gap-1 rounded-lg border-2 border-dashed p-6 text-center hover:bg-accent/40',
            dragging && 'border-primary bg-primary/10',
          )}
        >
          <ImagePlus className="h-6 w-6 text-muted-foreground" />
          <span className="text-sm font-medium">Choose a screenshot, drop it here, or paste it (Ctrl+V)</span>
          <span className="text-xs text-muted-foreground">
            PNG, JPEG, WebP or GIF · up to 10 MB · shown as an image (no replayer)
          </span>
        </button>
      )}
      <input
        ref={fileRef}
        type="file"
        accept="image/png,image/jpeg,image/webp,image/gif"
        className="hidden"
        aria-label="Screenshot file"
        onChange={(e) => {
          void take(e.target.files?.[0]);
          e.target.value = '';
        }}
      />
      {!player && !created && (
        <select
          aria-label="Player"
          className={field}
          value={choice}
          onChange={(e) => {
            setChoice(e.target.value);
            setLinkNote('');
          }}
        >
          <option value="">Choose a player…</option>
          <option value={NEW_PLAYER}>+ New player</option>
          {players.map((p) => (
            <option key={p.id} value={p.id}>
              {p.name}
            </option>
          ))}
        </select>
      )}
      {choice === NEW_PLAYER && !created && (
        <div className="grid grid-cols-2 gap-2">
          <input
            aria-label="Name"
            placeholder="Screen name"
            className={field}
            value={newName}
            onChange={(e) => setNewName(e.target.value)}
          />
          <select aria-label="Site" className={field} value={newSite} onChange={(e) => setNewSite(e.target.value)}>
            <option value="">No site</option>
            {sites.map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </select>
        </div>
      )}
      <input
        aria-label="Title (optional)"
        placeholder="e.g. River overbet bluff with missed draw"
        className={field}
        value={title}
        onChange={(e) => setTitle(e.target.value)}
      />
      <div className="grid grid-cols-1 gap-2 sm:grid-cols-2">
        <input
          type="datetime-local"
          aria-label="Played"
          className={field}
          value={played}
          onChange={(e) => setPlayed(e.target.value)}
        />
        <input
          aria-label="Stakes (optional)"
          placeholder="e.g. 1/2"
          list="screenshot-stakes"
          className={field}
          value={stakesText}
          onChange={(e) => setStakesText(e.target.value)}
        />
        <datalist id="screenshot-stakes">
          {stakes.map((s) => (
            <option key={s.id} value={formatStakes(s)} />
          ))}
        </datalist>
        <div>
          <input
            aria-label="Their cards (optional)"
            placeholder="e.g. Ah Kd"
            className={field}
            value={cards}
            onChange={(e) => setCards(e.target.value)}
          />
          {cards.trim() !== '' && extractCards(cards) === null && (
            <p className="mt-1 text-xs text-muted-foreground">Use ranks 2–9 T J Q K A with suits s h d c.</p>
          )}
        </div>
        <input
          type="number"
          aria-label="Their net (optional)"
          placeholder="e.g. -120"
          className={field}
          value={net}
          onChange={(e) => setNet(e.target.value)}
        />
      </div>
      {playerNotes.length > 0 && (
        <select
          aria-label="Link to note (optional)"
          className={field}
          value={linkNote}
          onChange={(e) => setLinkNote(e.target.value)}
        >
          <option value="">No note — attach to player only</option>
          {playerNotes.map((n) => {
            const text = noteDisplayText(n);
            return (
              <option key={n.id} value={n.id}>
                {n.note_date} — {text.slice(0, 60)}
                {text.length > 60 ? '…' : ''}
              </option>
            );
          })}
        </select>
      )}
      {error && (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <Button variant="outline" onClick={onCancel}>
          Cancel
        </Button>
        <Button disabled={!allowed} onClick={() => void save()}>
          {saving && <Loader2 className="h-4 w-4 animate-spin" />}
          Attach screenshot
        </Button>
      </div>
    </div>
  );
}
