// Add or edit a player with all details.

import { useState, type FormEvent } from 'react';
import { Loader2, Star } from 'lucide-react';
import { useQueryClient } from '@tanstack/react-query';
import { Button } from '@/ui/button';
import { cn } from '@/ui/cn';
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '@/ui/dialog';
import { Input, Label, Select, Textarea } from '@/ui/input';
import { formatStakes } from '@/ui/format';
import { useAuthStore } from '@/data/authStore';
import { errorMessage } from '@/data/network';
import { parseAliases } from './composerRules';
import { savePlayer } from './queries';
import type { PlayerRecord, SiteRecord, StakeRecord } from './vocab';
import { ColorPicker, PlayerTypePicker, TagInput } from './widgets';

export interface PlayerFormDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  player?: PlayerRecord | null;
  sites: readonly SiteRecord[];
  stakes: readonly StakeRecord[];
  tagSuggestions: readonly string[];
  onSaved?: (player: PlayerRecord) => void;
}

export function playerFormError(err: unknown): string {
  if (err && typeof err === 'object' && (err as { code?: unknown }).code === '23505') {
    return 'A player with that name already exists for this site.';
  }
  return errorMessage(err, 'Something went wrong');
}

export function PlayerFormDialog(props: PlayerFormDialogProps) {
  if (!props.open) return null;
  return <PlayerForm {...props} />;
}

function PlayerForm({ onOpenChange, player, sites, stakes, tagSuggestions, onSaved }: PlayerFormDialogProps) {
  const cache = useQueryClient();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const [name, setName] = useState(player?.name ?? '');
  const [starred, setStarred] = useState(player?.is_starred ?? false);
  const [aliases, setAliases] = useState((player?.aliases ?? []).join(', '));
  const [siteId, setSiteId] = useState(player?.site_id ?? '');
  const [stakeId, setStakeId] = useState(player?.stake_id ?? '');
  const [playerType, setPlayerType] = useState(player?.player_type ?? '');
  const [color, setColor] = useState<string | null>(player?.color ?? null);
  const [tags, setTags] = useState<string[]>(player?.tags ?? []);
  const [summary, setSummary] = useState(player?.summary ?? '');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const close = () => onOpenChange(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (name.trim() === '' || saving || !userId) return;
    setSaving(true);
    setError(null);
    try {
      const saved = await savePlayer(
        cache,
        userId,
        {
          name: name.trim(),
          aliases: parseAliases(aliases),
          site_id: siteId || null,
          stake_id: stakeId || null,
          player_type: playerType || null,
          color,
          tags,
          summary: summary.trim() || null,
          is_starred: starred,
        },
        player?.id,
      );
      onSaved?.(saved);
      close();
    } catch (err) {
      setError(playerFormError(err));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open onOpenChange={onOpenChange}>
      <DialogContent onClose={close} aria-label={player ? 'Edit player' : 'Add player'}>
        <DialogHeader>
          <DialogTitle>{player ? 'Edit player' : 'Add player'}</DialogTitle>
        </DialogHeader>
        <form onSubmit={submit} className="space-y-4">
          <div className="space-y-1.5">
            <Label htmlFor="player-name">Screen name *</Label>
            <div className="flex gap-2">
              <Input
                id="player-name"
                autoFocus
                value={name}
                onChange={(e) => setName(e.target.value)}
                placeholder="e.g. 7994-3918 or FishyMcFish"
              />
              <Button
                type="button"
                variant="outline"
                aria-pressed={starred}
                title="Starred players are pinned to the top of the list"
                onClick={() => setStarred((v) => !v)}
              >
                <Star className={cn('h-4 w-4', starred && 'fill-amber-400 text-amber-400')} />
                {starred ? 'Starred' : 'Star'}
              </Button>
            </div>
          </div>
          <div className="space-y-1.5">
            <Label htmlFor="player-aliases">Aliases</Label>
            <Input
              id="player-aliases"
              value={aliases}
              onChange={(e) => setAliases(e.target.value)}
              placeholder="Other screen names, comma separated"
            />
            <p className="text-xs text-muted-foreground">
              Searched, and used to find this player in uploaded hand histories.
            </p>
          </div>
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
            <div className="space-y-1.5">
              <Label htmlFor="player-site">Site</Label>
              <Select id="player-site" value={siteId} onChange={(e) => setSiteId(e.target.value)}>
                <option value="">Any / unknown</option>
                {sites.map((s) => (
                  <option key={s.id} value={s.id}>
                    {s.name}
                  </option>
                ))}
              </Select>
            </div>
            <div className="space-y-1.5">
              <Label htmlFor="player-stakes">Usual stakes</Label>
              <Select id="player-stakes" value={stakeId} onChange={(e) => setStakeId(e.target.value)}>
                <option value="">Not set</option>
                {stakes.map((s) => (
                  <option key={s.id} value={s.id}>
                    {formatStakes(s)}
                  </option>
                ))}
              </Select>
            </div>
          </div>
          <div className="space-y-1.5">
            <Label>Player type</Label>
            <PlayerTypePicker value={playerType} onChange={setPlayerType} />
          </div>
          <div className="space-y-1.5">
            <Label>Colour label</Label>
            <ColorPicker value={color} onChange={setColor} />
          </div>
          <div className="space-y-1.5">
            <Label htmlFor="player-tags">Tags</Label>
            <TagInput id="player-tags" value={tags} onChange={setTags} suggestions={tagSuggestions} />
          </div>
          <div className="space-y-1.5">
            <Label htmlFor="player-summary">Read / exploit plan</Label>
            <Textarea
              id="player-summary"
              value={summary}
              onChange={(e) => setSummary(e.target.value)}
              placeholder="The short version you want to see first: tendencies, how to beat them…"
            />
          </div>
          {error && (
            <p role="alert" className="text-sm text-destructive">
              {error}
            </p>
          )}
          <DialogFooter>
            <Button type="button" variant="outline" onClick={close}>
              Cancel
            </Button>
            <Button type="submit" disabled={name.trim() === '' || saving}>
              {saving && <Loader2 className="h-4 w-4 animate-spin" />}
              {player ? 'Save' : 'Add player'}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
