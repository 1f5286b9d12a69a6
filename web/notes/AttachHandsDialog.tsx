// Attach hands from hand-history files (or pasted text) to a player: read
// the files, say who the hands are about, pick the hands, write them.

import { useEffect, useMemo, useRef, useState } from 'react';
import { Check, FileText, Loader2, UserPlus } from 'lucide-react';
import { useQueryClient } from '@tanstack/react-query';
import { Button } from '@/ui/button';
import { cn } from '@/ui/cn';
import { Dialog, DialogContent, DialogHeader, DialogTitle } from '@/ui/dialog';
import { useAuthStore } from '@/data/authStore';
import { errorMessage } from '@/data/network';
import { computeNetResults, findSeatByNames, formatHandAmount, formatHandStakes, handReach } from '@/hands/index';
import { readHands } from '@/hands/parseInWorker';
import {
  HAND_LIST_PAGE,
  MAX_OPPONENTS,
  attachedText,
  collectHands,
  matchSite,
  opponentsOf,
  type ReadHand,
} from './attach';
import { CardRow } from './cards';
import { attachHands, type AttachTarget } from './queries';
import { ScreenshotAttachForm } from './ScreenshotAttachForm';
import { noteDisplayText, type PlayerNoteRecord, type PlayerRecord, type SiteRecord, type StakeRecord } from './vocab';
import { SignedAmount } from './widgets';

export const NO_HANDS_MESSAGE =
  'No hands found. Supported: PokerStars-format text (PokerStars, ClubGG, GGPoker, WPN/ACR, CoinPoker, PokerTracker/Tessavane exports) and DriveHUD XML.';

export interface AttachHandsDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  player: PlayerRecord | null;
  noteId: string | null;
  players: readonly PlayerRecord[];
  notes: readonly PlayerNoteRecord[];
  sites: readonly SiteRecord[];
  stakes: readonly StakeRecord[];
  onImported?: (playerId: string) => void;
  initialMode?: 'history' | 'image';
}

export function AttachHandsDialog(props: AttachHandsDialogProps) {
  if (!props.open) return null;
  return <AttachHandsBody {...props} />;
}

const namesOf = (t: AttachTarget | null): string[] =>
  !t ? [] : t.kind === 'existing' ? [t.player.name, ...(t.player.aliases ?? [])] : [t.name];

function AttachHandsBody({
  onOpenChange,
  player,
  noteId,
  players,
  notes,
  sites,
  stakes,
  onImported,
  initialMode,
}: AttachHandsDialogProps) {
  const [mode, setMode] = useState(initialMode ?? 'history');
  const cache = useQueryClient();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const fileRef = useRef<HTMLInputElement>(null);
  const [pasted, setPasted] = useState('');
  const [reading, setReading] = useState(false);
  const [readError, setReadError] = useState<string | null>(null);
  const [hands, setHands] = useState<ReadHand[] | null>(null);
  const [target, setTarget] = useState<AttachTarget | null>(player ? { kind: 'existing', player } : null);
  const [onlyWith, setOnlyWith] = useState(true);
  const [selected, setSelected] = useState<Set<number>>(new Set());
  const [shown, setShown] = useState(HAND_LIST_PAGE);
  const [linkNote, setLinkNote] = useState(noteId ?? '');
  const [title, setTitle] = useState('');
  const [filter, setFilter] = useState('');
  const [done, setDone] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const close = () => onOpenChange(false);

  const preselect = (list: ReadHand[], t: AttachTarget | null) => {
    const names = namesOf(t);
    const seated = new Set<number>();
    list.forEach((r, i) => {
      if (findSeatByNames(r.hand, names)) seated.add(i);
    });
    setSelected(seated);
    setOnlyWith(seated.size > 0);
  };

  // large files are read in a worker; closing the dialog stops it
  const reader = useRef(new AbortController());
  useEffect(() => {
    const control = new AbortController();
    reader.current = control;
    return () => control.abort();
  }, []);

  const read = async (sources: { source: string | Blob; fileName: string | null }[]) => {
    const signal = reader.current.signal;
    setReading(true);
    setReadError(null);
    try {
      // let the spinner show before parsing
      await new Promise((resolve) => setTimeout(resolve, 30));
      const parsed = [];
      for (const s of sources) parsed.push({ hands: await readHands(s.source, { signal }), fileName: s.fileName });
      if (signal.aborted) return;
      const list = collectHands(parsed);
      if (list.length === 0) setReadError(NO_HANDS_MESSAGE);
      setHands(list);
      setShown(HAND_LIST_PAGE);
      if (target) preselect(list, target);
    } catch (err) {
      if (!signal.aborted) setReadError(errorMessage(err, 'Failed to read hand history'));
    } finally {
      setReading(false);
    }
  };

  const onFiles = (files: FileList | null) => {
    if (!files || files.length === 0) return;
    const list = [...files];
    if (fileRef.current) fileRef.current.value = '';
    void read(list.map((f) => ({ source: f, fileName: f.name })));
  };

  const opponents = useMemo(() => (hands ? opponentsOf(hands, players) : []), [hands, players]);
  const names = namesOf(target);
  const rows = useMemo(
    () =>
      (hands ?? [])
        .map((r, index) => ({ ...r, index, seat: findSeatByNames(r.hand, names) }))
        .filter((r) => !onlyWith || r.seat !== null),
    // names follow the target
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [hands, onlyWith, target],
  );
  const seatedCount = useMemo(
    () => (hands ?? []).filter((r) => findSeatByNames(r.hand, names) !== null).length,
    [hands, names],
  );
  const playerNotes = target?.kind === 'existing' ? notes.filter((n) => n.player_id === target.player.id) : [];

  const save = async () => {
    if (!userId) return;
    setSaving(true);
    setSaveError(null);
    try {
      const chosen = [...selected].sort((a, b) => a - b).map((i) => hands![i]);
      const result = await attachHands(cache, {
        userId,
        target,
        hands: chosen,
        noteId: target?.kind === 'existing' && linkNote ? linkNote : null,
        title,
        onPlayerCreated: (p) => setTarget({ kind: 'existing', player: p }),
      });
      onImported?.(result.playerId);
      if (result.skipped > 0) setDone(attachedText(result.added, result.skipped));
      else close();
    } catch (err) {
      setSaveError(errorMessage(err, 'Something went wrong'));
    } finally {
      setSaving(false);
    }
  };

  const back = () => {
    setHands(null);
    setSelected(new Set());
    if (!player) setTarget(null);
  };

  let body;
  if (done) {
    body = (
      <div className="space-y-4">
        <p className="flex items-center gap-2 text-sm">
          <Check className="h-4 w-4 text-success" />
          {done}
        </p>
        <Button onClick={close}>Done</Button>
      </div>
    );
  } else if ((!hands || hands.length === 0) && mode === 'image') {
    body = (
      <ScreenshotAttachForm
        player={player}
        noteId={noteId}
        players={players}
        notes={notes}
        sites={sites}
        stakes={stakes}
        onSaved={(id) => {
          onImported?.(id);
          close();
        }}
        onCancel={close}
      />
    );
  } else if (!hands || hands.length === 0) {
    body = (
      <div className="space-y-3">
        <button
          type="button"
          disabled={reading}
          onClick={() => fileRef.current?.click()}
          className="flex w-full cursor-pointer flex-col items-center gap-1 rounded-lg border-2 border-dashed p-6 text-center hover:bg-accent/40 disabled:cursor-wait"
        >
          {reading ? (
            <Loader2 className="h-6 w-6 animate-spin" />
          ) : (
            <FileText className="h-6 w-6 text-muted-foreground" />
          )}
          <span className="text-sm font-medium">{reading ? 'Reading hands…' : 'Choose hand history file(s)'}</span>
          <span className="text-xs text-muted-foreground">
            .txt / .xml — PokerStars-format text (PokerStars, ClubGG, GGPoker, WPN/ACR, CoinPoker, PT4 &amp; Tessavane
            exports) or DriveHUD XML
          </span>
        </button>
        <input
          ref={fileRef}
          type="file"
          multiple
          accept=".txt,.xml,.log,text/plain,text/xml,application/xml"
          className="hidden"
          aria-label="Hand history files"
          onChange={(e) => onFiles(e.target.files)}
        />
        <label className="block text-sm font-medium" htmlFor="pasted-hands">
          …or paste hand text
        </label>
        <textarea
          id="pasted-hands"
          value={pasted}
          onChange={(e) => setPasted(e.target.value)}
          rows={5}
          placeholder={"PokerStars Hand #123: Hold'em No Limit ($1/$2 USD) - 2026/11/09 20:15:00 ET\nTable '...'"}
          className="w-full rounded-md border border-input bg-background px-2.5 py-2 font-mono text-xs"
        />
        <Button
          variant="outline"
          disabled={reading || pasted.trim() === ''}
          onClick={() => void read([{ source: pasted, fileName: null }])}
        >
          Read pasted hands
        </Button>
        {readError && (
          <p role="alert" className="text-sm text-destructive">
            {readError}
          </p>
        )}
      </div>
    );
  } else if (!target) {
    const q = filter.trim().toLowerCase();
    const list = opponents.filter((o) => o.name.toLowerCase().includes(q)).slice(0, MAX_OPPONENTS);
    body = (
      <div className="space-y-3">
        <p className="text-sm font-medium">
          Found {hands.length} {hands.length === 1 ? 'hand' : 'hands'}. Who are they about?
        </p>
        <input
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
          placeholder="Filter names…"
          aria-label="Filter names"
          className="h-9 w-full rounded-md border border-input bg-background px-2.5 text-sm"
        />
        {list.length === 0 ? (
          <p className="text-sm text-muted-foreground">No opponents found in these hands.</p>
        ) : (
          <div className="max-h-80 space-y-1 overflow-y-auto">
            {list.map((o) => (
              <button
                key={o.key}
                type="button"
                onClick={() => {
                  const t: AttachTarget = o.player
                    ? { kind: 'existing', player: o.player }
                    : { kind: 'new', name: o.name, siteId: matchSite(o.sites, sites) };
                  setTarget(t);
                  if (o.player) setLinkNote('');
                  preselect(hands, t);
                }}
                className="flex w-full cursor-pointer items-center gap-2 rounded-md border px-3 py-2 text-left text-sm hover:bg-accent/60"
              >
                {o.player ? (
                  <Check className="h-4 w-4 text-success" />
                ) : (
                  <UserPlus className="h-4 w-4 text-muted-foreground" />
                )}
                <span className="font-medium">{o.name}</span>
                {o.player && (
                  <span className="text-xs text-muted-foreground">
                    In your notes{o.player.name !== o.name ? ` (${o.player.name})` : ''}
                  </span>
                )}
                <span className="ml-auto text-xs text-muted-foreground">
                  {o.hands} {o.hands === 1 ? 'hand' : 'hands'}
                </span>
              </button>
            ))}
          </div>
        )}
        <Button variant="outline" onClick={back}>
          Back
        </Button>
      </div>
    );
  } else {
    const visible = rows.slice(0, shown);
    const allowed = selected.size > 0 && !saving && (target.kind === 'existing' || target.name.trim() !== '');
    body = (
      <div className="space-y-3">
        {target.kind === 'new' && (
          <div className="grid grid-cols-2 gap-2">
            <input
              aria-label="New player"
              value={target.name}
              onChange={(e) => setTarget({ ...target, name: e.target.value })}
              className="h-9 rounded-md border border-input bg-background px-2.5 text-sm"
            />
            <select
              aria-label="Site"
              value={target.siteId ?? ''}
              onChange={(e) => setTarget({ ...target, siteId: e.target.value || null })}
              className="h-9 rounded-md border border-input bg-background px-2 text-sm"
            >
              <option value="">No site</option>
              {sites.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.name}
                </option>
              ))}
            </select>
          </div>
        )}
        <div className="flex flex-wrap items-center gap-3 text-sm">
          <span>
            {seatedCount} of {hands.length} {hands.length === 1 ? 'hand' : 'hands'} include{' '}
            {target.kind === 'existing' ? target.player.name : target.name}
          </span>
          <label className="flex items-center gap-1.5">
            <input type="checkbox" checked={onlyWith} onChange={(e) => setOnlyWith(e.target.checked)} />
            Only show hands with this player
          </label>
          {!player && (
            <button
              type="button"
              className="cursor-pointer text-primary hover:underline"
              onClick={() => {
                setTarget(null);
                setSelected(new Set());
              }}
            >
              Choose a different player
            </button>
          )}
        </div>
        {seatedCount === 0 && (
          <p className="text-sm text-muted-foreground">
            This player isn't seated in any of these hands under their name or aliases. You can still attach hands
            manually — or add the screen name they used as an alias on the player.
          </p>
        )}
        <div className="flex items-center gap-3 text-sm">
          <button
            type="button"
            className="cursor-pointer text-primary hover:underline"
            onClick={() => setSelected(new Set(rows.map((r) => r.index)))}
          >
            Select all ({rows.length})
          </button>
          <button
            type="button"
            className="cursor-pointer text-primary hover:underline"
            onClick={() => setSelected(new Set())}
          >
            Select none
          </button>
          <span className="ml-auto text-muted-foreground">{selected.size} selected</span>
        </div>
        {rows.length === 0 ? (
          <p className="text-sm text-muted-foreground">No hands to show.</p>
        ) : (
          <div className="max-h-80 overflow-auto rounded-md border">
            <table className="w-full text-xs">
              <thead className="sticky top-0 bg-card text-left text-muted-foreground">
                <tr>
                  <th className="p-2" />
                  <th className="p-2">Date</th>
                  <th className="p-2">Site</th>
                  <th className="p-2">Stakes</th>
                  <th className="p-2">Their cards</th>
                  <th className="p-2">Went to</th>
                  <th className="p-2">Their net</th>
                </tr>
              </thead>
              <tbody>
                {visible.map((r) => {
                  const checked = selected.has(r.index);
                  const toggle = () => {
                    const next = new Set(selected);
                    if (checked) next.delete(r.index);
                    else next.add(r.index);
                    setSelected(next);
                  };
                  const cards = r.seat ? (r.hand.knownCards[r.seat] ?? []) : [];
                  const net = r.seat ? (computeNetResults(r.hand).net[r.seat] ?? 0) : null;
                  return (
                    <tr
                      key={r.index}
                      onClick={toggle}
                      className="cursor-pointer border-t hover:bg-accent/40"
                      data-testid="hand-pick-row"
                    >
                      <td className="p-2">
                        <input
                          type="checkbox"
                          checked={checked}
                          onChange={toggle}
                          onClick={(e) => e.stopPropagation()}
                          aria-label="Attach this hand"
                        />
                      </td>
                      <td className="whitespace-nowrap p-2">
                        {r.hand.playedAt
                          ? new Date(r.hand.playedAt).toLocaleString(undefined, {
                              dateStyle: 'short',
                              timeStyle: 'short',
                            })
                          : '—'}
                      </td>
                      <td className="p-2">{r.hand.site ?? '—'}</td>
                      <td className="p-2">{formatHandStakes(r.hand)}</td>
                      <td className="p-2">
                        {r.seat ? cards.length ? <CardRow cards={cards} size="xs" /> : '?' : 'not seated'}
                      </td>
                      <td className="p-2">{handReach(r.hand)}</td>
                      <td className="p-2">
                        <SignedAmount
                          value={net}
                          format={(v) => formatHandAmount(v, { currency: r.hand.currency, bigBlind: r.hand.bigBlind })}
                        />
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
        {rows.length > visible.length && (
          <Button variant="outline" size="sm" onClick={() => setShown((n) => n + HAND_LIST_PAGE)}>
            Show more ({rows.length - visible.length} remaining)
          </Button>
        )}
        {playerNotes.length > 0 && (
          <select
            aria-label="Link to note (optional)"
            value={linkNote}
            onChange={(e) => setLinkNote(e.target.value)}
            className="h-9 w-full rounded-md border border-input bg-background px-2 text-sm"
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
        {selected.size === 1 && (
          <input
            aria-label="Title (optional)"
            placeholder="e.g. Triple-barrel bluff with air"
            value={title}
            onChange={(e) => setTitle(e.target.value)}
            className="h-9 w-full rounded-md border border-input bg-background px-2.5 text-sm"
          />
        )}
        {saveError && (
          <p role="alert" className="text-sm text-destructive">
            {saveError}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={back}>
            Back
          </Button>
          <Button disabled={!allowed} onClick={() => void save()}>
            {saving && <Loader2 className="h-4 w-4 animate-spin" />}
            Attach {selected.size} {selected.size === 1 ? 'hand' : 'hands'}
          </Button>
        </div>
      </div>
    );
  }

  return (
    <Dialog open onOpenChange={onOpenChange}>
      <DialogContent onClose={close} className="md:max-w-3xl" aria-label="Attach hands">
        <DialogHeader>
          <DialogTitle>{player ? `Attach hands to ${player.name}` : 'Attach hands'}</DialogTitle>
        </DialogHeader>
        {!done && (!hands || hands.length === 0) && (
          <div role="radiogroup" aria-label="What to attach" className="mb-3 inline-flex rounded-md border p-0.5">
            {(['history', 'image'] as const).map((m) => (
              <button
                key={m}
                type="button"
                role="radio"
                aria-checked={mode === m}
                onClick={() => setMode(m)}
                className={cn(
                  'cursor-pointer rounded px-3 py-1 text-sm',
                  mode === m ? 'bg-primary text-primary-foreground' : 'text-muted-foreground hover:text-foreground',
                )}
              >
                {m === 'history' ? 'Hand history' : 'Screenshot'}
              </button>
            ))}
          </div>
        )}
        {body}
      </DialogContent>
    </Dialog>
  );
}
