// One form that creates a player with a note, adds a note to a known player,
// or edits a note.

import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import { Check, Loader2, Pin } from 'lucide-react';
import { useQueryClient } from '@tanstack/react-query';
import { cn } from '@/ui/cn';
import { Button } from '@/ui/button';
import { formatStakes, toDateKey } from '@/ui/format';
import { useAuthStore } from '@/data/authStore';
import { errorMessage } from '@/data/network';
import { canSave, isUnsaved, tagToAdd, toggleTag, type ComposerForm, type ComposerTarget } from './composerRules';
import { deleteDraft, loadDraft, saveDraft } from './drafts';
import { saveNote } from './queries';
import {
  parseLine,
  relativeDay,
  type PlayerNoteRecord,
  type PlayerRecord,
  type SiteRecord,
  type StakeRecord,
} from './vocab';
import { ColorPicker, PlayerTypePicker, SpotPicker, TagChip } from './widgets';

export const SAVED_MARK_MS = 2500;

export interface NoteComposerProps {
  target: ComposerTarget;
  sites: readonly SiteRecord[];
  stakes: readonly StakeRecord[];
  quickTags: readonly string[];
  context: { siteId: string; stakeId: string };
  note?: PlayerNoteRecord | null;
  showType?: boolean;
  autoFocus?: boolean;
  collapsible?: boolean;
  draftKey?: string | null;
  variant?: 'card' | 'plain';
  onSaved?: (saved: { player: PlayerRecord; note: PlayerNoteRecord }) => void;
  onCancel?: () => void;
}

interface Start {
  form: ComposerForm;
  restored: boolean;
}

function initialState(props: NoteComposerProps): Start {
  const { target, note, context } = props;
  const existing = target.kind === 'existing' ? target.player : null;
  const draft = !note && props.draftKey ? loadDraft(props.draftKey) : null;
  return {
    restored: draft !== null,
    form: {
      name: target.kind === 'new' ? target.name : '',
      siteId: target.kind === 'new' ? context.siteId : '',
      playerType: existing?.player_type ?? '',
      color: existing?.color ?? null,
      body: note?.body ?? draft?.body ?? '',
      tags: note ? [...(note.tags ?? [])] : (draft?.tags ?? []),
      stakeId: note ? (note.stake_id ?? '') : context.stakeId || existing?.stake_id || '',
      date: note?.note_date ?? toDateKey(),
      pinned: note ? note.is_pinned : (draft?.pinned ?? false),
      potType: note ? (note.pot_type ?? '') : (draft?.potType ?? ''),
      line: note ? parseLine(note.line) : (draft?.line ?? []),
    },
  };
}

export function NoteComposer(props: NoteComposerProps) {
  const {
    sites,
    stakes,
    quickTags,
    note,
    showType,
    autoFocus,
    collapsible,
    variant = 'card',
    onSaved,
    onCancel,
  } = props;
  const cache = useQueryClient();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const [start] = useState(() => initialState(props));
  const [form, setForm] = useState<ComposerForm>(start.form);
  const [restored, setRestored] = useState(start.restored);
  const [expanded, setExpanded] = useState(!collapsible || Boolean(note) || start.restored);
  const [dateShown, setDateShown] = useState(Boolean(note));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [savedMark, setSavedMark] = useState(false);
  const [tagText, setTagText] = useState('');
  // After a new player was written and the note failed, the save goes on from that player.
  const [created, setCreated] = useState<PlayerRecord | null>(null);
  const bodyRef = useRef<HTMLTextAreaElement>(null);
  const focusBody = useRef(Boolean(autoFocus));
  const draftKey = note ? null : (props.draftKey ?? null);
  const target: ComposerTarget = created ? { kind: 'existing', player: created } : props.target;
  const isNew = target.kind === 'new';
  const playerName = target.kind === 'existing' ? target.player.name : '';

  useEffect(() => {
    if (!draftKey) return;
    saveDraft(draftKey, {
      body: form.body,
      tags: form.tags,
      potType: form.potType,
      line: form.line,
      pinned: form.pinned,
    });
  }, [draftKey, form.body, form.tags, form.potType, form.line, form.pinned]);

  useEffect(() => {
    if (!savedMark) return;
    const id = setTimeout(() => setSavedMark(false), SAVED_MARK_MS);
    return () => clearTimeout(id);
  }, [savedMark]);

  useEffect(() => {
    if (expanded && focusBody.current) {
      focusBody.current = false;
      bodyRef.current?.focus();
    }
  }, [expanded]);

  const set = <K extends keyof ComposerForm>(key: K, value: ComposerForm[K]) =>
    setForm((f) => ({ ...f, [key]: value }));
  const allowed = canSave(form, target, saving) && userId !== null;

  const submit = async () => {
    if (!allowed || !userId) return;
    setSaving(true);
    setError(null);
    try {
      const saved = await saveNote(cache, { userId, target, form, note, onPlayerCreated: setCreated });
      if (!note) {
        setForm((f) => ({ ...f, body: '', tags: [], pinned: false, potType: '', line: [] }));
        setRestored(false);
        if (draftKey) deleteDraft(draftKey);
        setSavedMark(true);
        if (collapsible) setExpanded(false);
      }
      onSaved?.(saved);
    } catch (err) {
      setError(errorMessage(err, 'Something went wrong'));
    } finally {
      setSaving(false);
    }
  };

  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    void submit();
  };
  const onKeyDown = (e: KeyboardEvent<HTMLFormElement>) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      void submit();
    }
  };

  const addTypedTag = () => {
    const tag = tagToAdd(tagText, form.tags);
    if (tag !== null) set('tags', [...form.tags, tag]);
    setTagText('');
  };

  const savedBadge = savedMark && (
    <span className="inline-flex items-center gap-1 text-xs text-success" data-testid="saved-mark">
      <Check className="h-3.5 w-3.5" />
      Saved
    </span>
  );

  const frame = variant === 'card' ? 'rounded-lg border bg-card p-3' : '';

  if (!expanded) {
    const who = playerName || form.name.trim() || 'them';
    return (
      <div className={cn('flex items-center gap-2', frame)}>
        <button
          type="button"
          onClick={() => {
            focusBody.current = true;
            setExpanded(true);
          }}
          className="flex-1 cursor-pointer rounded-md border border-dashed px-3 py-2 text-left text-sm text-muted-foreground hover:text-foreground"
        >
          Add a note on {who}
        </button>
        {savedBadge}
      </div>
    );
  }

  const lowerQuick = new Set(quickTags.map((t) => t.toLowerCase()));
  const chips = [...quickTags, ...form.tags.filter((t) => !lowerQuick.has(t.toLowerCase()))];
  const chosen = new Set(form.tags.map((t) => t.toLowerCase()));
  const stake = stakes.find((s) => s.id === form.stakeId);
  const unsaved = isUnsaved(form, note, draftKey);
  const select = 'h-9 w-full rounded-md border border-input bg-background px-2 text-sm';

  return (
    <form
      onSubmit={onSubmit}
      onKeyDown={onKeyDown}
      data-unsaved={unsaved ? 'true' : undefined}
      data-testid="note-composer"
      className={cn('space-y-3', frame)}
    >
      {restored && (
        <div className="flex items-center justify-between rounded-md bg-muted/60 px-2.5 py-1.5 text-xs">
          <span>Draft restored</span>
          <button
            type="button"
            className="cursor-pointer font-medium text-primary hover:underline"
            onClick={() => {
              setForm((f) => ({ ...f, body: '', tags: [], pinned: false, potType: '', line: [] }));
              if (draftKey) deleteDraft(draftKey);
              setRestored(false);
            }}
          >
            Discard
          </button>
        </div>
      )}
      {isNew && (
        <div className="grid grid-cols-1 gap-2 sm:grid-cols-2">
          <input
            aria-label="Screen name"
            placeholder="Screen name"
            value={form.name}
            onChange={(e) => set('name', e.target.value)}
            className="h-9 w-full rounded-md border border-input bg-background px-2.5 text-sm"
          />
          <select
            aria-label="Site"
            className={select}
            value={form.siteId}
            onChange={(e) => set('siteId', e.target.value)}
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
      {(isNew || showType) && (
        <div className="space-y-2">
          <PlayerTypePicker value={form.playerType} onChange={(v) => set('playerType', v)} />
          <ColorPicker size="sm" value={form.color} onChange={(v) => set('color', v)} />
        </div>
      )}
      <textarea
        ref={bodyRef}
        aria-label="Note"
        placeholder={
          isNew ? 'What did they do? (optional)' : `What did ${playerName} do? (optional — chips alone are enough)`
        }
        value={form.body}
        onChange={(e) => set('body', e.target.value)}
        rows={3}
        className="min-h-20 w-full resize-y rounded-md border border-input bg-background px-2.5 py-2 text-sm placeholder:text-muted-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
      />
      <SpotPicker
        potType={form.potType}
        line={form.line}
        onPotType={(v) => set('potType', v)}
        onLine={(steps) => set('line', steps)}
      />
      <div className="flex flex-wrap items-center gap-1" data-testid="tag-chips">
        {chips.map((t) => (
          <TagChip
            key={t.toLowerCase()}
            tag={t}
            active={chosen.has(t.toLowerCase())}
            onClick={() => set('tags', toggleTag(form.tags, t))}
          />
        ))}
        <input
          aria-label="Add a tag"
          placeholder="tag"
          value={tagText}
          onChange={(e) => setTagText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.ctrlKey && !e.metaKey) {
              e.preventDefault();
              addTypedTag();
            }
          }}
          onBlur={addTypedTag}
          className="h-6 w-20 rounded-full border border-dashed bg-transparent px-2 text-xs outline-none focus:border-primary"
        />
      </div>
      {dateShown && (
        <div className="grid grid-cols-2 gap-2">
          <select
            aria-label="Stakes"
            className={select}
            value={form.stakeId}
            onChange={(e) => set('stakeId', e.target.value)}
          >
            <option value="">No stakes</option>
            {stakes.map((s) => (
              <option key={s.id} value={s.id}>
                {formatStakes(s)}
              </option>
            ))}
          </select>
          <input
            type="date"
            aria-label="Date"
            value={form.date}
            onChange={(e) => set('date', e.target.value)}
            className="h-9 w-full rounded-md border border-input bg-background px-2 text-sm"
          />
        </div>
      )}
      <div className="flex flex-wrap items-center gap-2">
        <button
          type="button"
          aria-pressed={form.pinned}
          title="Pin to the top of their notes"
          onClick={() => set('pinned', !form.pinned)}
          className={cn(
            'inline-flex cursor-pointer items-center gap-1 rounded-md border px-2 py-1 text-xs',
            form.pinned ? 'border-primary bg-primary/10 text-primary' : 'text-muted-foreground hover:text-foreground',
          )}
        >
          <Pin className="h-3.5 w-3.5" />
          Pin
        </button>
        {!note && (
          <button
            type="button"
            title="Date and stakes"
            aria-expanded={dateShown}
            onClick={() => setDateShown((v) => !v)}
            className="cursor-pointer rounded-md px-1.5 py-1 text-xs text-muted-foreground hover:text-foreground"
          >
            {stake ? formatStakes(stake) : 'No stakes'} · {form.date ? relativeDay(form.date) : ''}
          </button>
        )}
        <div className="ml-auto flex items-center gap-2">
          {savedBadge}
          {onCancel && (
            <Button type="button" variant="ghost" size="sm" onClick={onCancel}>
              Cancel
            </Button>
          )}
          {collapsible && !onCancel && (
            <Button
              type="button"
              variant="ghost"
              size="sm"
              title={draftKey ? 'Hide — your draft is kept' : 'Hide'}
              onClick={() => setExpanded(false)}
            >
              Hide
            </Button>
          )}
          <Button type="submit" size="sm" disabled={!allowed} title="Ctrl+Enter">
            {saving && <Loader2 className="h-3.5 w-3.5 animate-spin" />}
            Save note
            <span className="hidden text-[10px] opacity-70 sm:inline">Ctrl+↵</span>
          </Button>
        </div>
      </div>
      {error && (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      )}
    </form>
  );
}
