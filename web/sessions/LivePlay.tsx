// The live session on the Sessions page: its card, the start buttons, and the
// Start, Tournaments This Session, End Session and Set Alarm dialogs.
import { useEffect, useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { AlarmClock, ExternalLink, NotebookPen, Play, Plus } from 'lucide-react';
import {
  Button,
  Card,
  cn,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  formatClock,
  formatCurrency,
} from '@/ui';
import type { LiveSession } from '@/data/liveSession';
import { useUiStore } from '@/data/uiStore';
import { isHostedDesktop, openCompanionWindow, openTimerWindow } from '@/host/windows';
import { format as formatDate } from 'date-fns';
import { AlarmListCard, SetAlarmForm } from './AlarmViews';
import { EndSessionForm } from './EndSessionForm';
import { elapsedSeconds, liveTournamentNet, liveTournaments, signedCurrency, tournamentCountText } from './live';
import { StartSessionForm } from './StartSessionForm';
import { draftToTournament, newTournamentDraft, rebuy, tournamentToDraft } from './tournaments';
import { TournamentDraftRow, TournamentDraftSummary } from './TournamentDraftRow';
import type { SiteRow, TournamentDraft } from './types';
import { useNow } from './useAutoFill';
import { SiteDot } from './widgets';

export type LiveDialog = 'start' | 'end' | 'tournaments' | 'alarm' | null;

export function useLiveDialogs() {
  const [dialog, setDialog] = useState<LiveDialog>(null);
  const liveSession = useUiStore((s) => s.liveSession);
  const location = useLocation();
  const navigate = useNavigate();
  const state = location.state as { endSession?: boolean; manageTournaments?: boolean } | null;
  const request = state?.endSession ? 'end' : state?.manageTournaments ? 'tournaments' : null;
  // Reached with {endSession} or {manageTournaments}: the dialog opens only while a session is live.
  const [handled, setHandled] = useState<string | null>(null);
  if (request && handled !== location.key) {
    setHandled(location.key);
    if (liveSession) setDialog(request);
  }
  // Then the request is forgotten, so that going back or reloading does not repeat it.
  useEffect(() => {
    if (request) navigate(location.pathname, { replace: true, state: {} });
  }, [request, location.pathname, navigate]);
  return { dialog, setDialog };
}

export function LiveSessionCard({
  session,
  onEnd,
  onTournaments,
}: {
  session: LiveSession;
  onEnd: () => void;
  onTournaments: () => void;
}) {
  const now = useNow();
  const tournamentSession = session.gameType === 'tournament' && !session.nonPlay;
  const ts = liveTournaments(session);
  const reported = ts.filter((t) => t.cashOut !== null).length;
  const start = new Date(session.startTime);
  return (
    <Card className="border-red-500/40 p-4" data-testid="live-session-card">
      <div className="flex flex-wrap items-center gap-2">
        <span className="h-2.5 w-2.5 animate-pulse rounded-full bg-red-500" />
        <span className="font-semibold">Live Session</span>
        {tournamentSession && (
          <span className="rounded bg-primary/15 px-1.5 py-0.5 text-xs font-semibold text-primary">Tourney</span>
        )}
        <span className="ml-auto font-mono text-2xl font-semibold tabular-nums" data-testid="live-clock">
          {formatClock(elapsedSeconds(session.startTime, now))}
        </span>
        {isHostedDesktop() && (
          <>
            <Button
              variant="outline"
              size="sm"
              title="Open the Player Notes companion (stays on top of your tables)"
              onClick={() => void openCompanionWindow()}
            >
              <NotebookPen className="h-4 w-4" /> Notes
            </Button>
            <Button variant="outline" size="sm" onClick={() => void openTimerWindow()}>
              <ExternalLink className="h-4 w-4" /> Pop-out
            </Button>
          </>
        )}
      </div>
      <div className="mt-3 flex flex-col gap-1 text-sm">
        {tournamentSession
          ? ts.map((t) => (
              <div key={t.id} className="flex items-center gap-2">
                <SiteDot color={t.siteColor} />
                <span>{t.siteName}</span>
                <span className="text-muted-foreground">{formatCurrency(t.buyIn)}</span>
                {t.cashOut !== null && <span className="text-muted-foreground">→ {formatCurrency(t.cashOut)}</span>}
              </div>
            ))
          : [
              {
                siteId: session.siteId,
                siteName: session.siteName,
                siteColor: session.siteColor,
                startingBalance: session.startingBalance,
              },
              ...(session.extraSites ?? []),
            ].map((s) => (
              <div key={s.siteId} className="flex items-center gap-2">
                <SiteDot color={s.siteColor} />
                <span>{s.siteName}</span>
                {!session.nonPlay && <span className="text-muted-foreground">{formatCurrency(s.startingBalance)}</span>}
              </div>
            ))}
        {!tournamentSession && ts.length > 0 && (
          <div className="text-muted-foreground">
            {tournamentCountText(ts.length, reported)} ·{' '}
            <span className={liveTournamentNet(ts) >= 0 ? 'text-success' : 'text-destructive'}>
              {signedCurrency(liveTournamentNet(ts))}
            </span>
          </div>
        )}
        <div className="text-xs text-muted-foreground">
          Started at {formatDate(start, 'HH:mm')}
          {tournamentSession && ` · ${reported}/${ts.length} reported`}
        </div>
      </div>
      <div className="mt-3 flex flex-wrap gap-2">
        {!session.nonPlay && (
          <Button variant="outline" onClick={onTournaments}>
            <Plus className="h-4 w-4" /> Add/Report Tournament
          </Button>
        )}
        <Button variant="destructive" onClick={onEnd}>
          End Session
        </Button>
      </div>
    </Card>
  );
}

export function ManageTournamentsForm({
  session,
  sites,
  onDone,
}: {
  session: LiveSession;
  sites: readonly SiteRow[];
  onDone: () => void;
}) {
  const updateLiveSession = useUiStore((s) => s.updateLiveSession);
  const tournamentSession = session.gameType === 'tournament' && !session.nonPlay;
  const [drafts, setDrafts] = useState<TournamentDraft[]>(() => {
    const list = liveTournaments(session).map(tournamentToDraft);
    return list.length > 0 ? list : [newTournamentDraft(session.siteId)];
  });
  const [focusId, setFocusId] = useState<string | null>(() => drafts[drafts.length - 1]?.id ?? null);
  const canSave = drafts.every((d) => d.siteId) && (!tournamentSession || drafts.length > 0);
  const active = sites.filter((s) => s.is_active !== false);

  const save = () => {
    const tournaments = drafts.map((d) => draftToTournament(d, sites));
    if (tournamentSession) {
      const first = tournaments[0];
      updateLiveSession({
        tournaments,
        siteId: first.siteId,
        siteName: first.siteName,
        siteColor: first.siteColor,
        startingBalance: first.buyIn,
      });
    } else {
      updateLiveSession({ tournaments });
    }
    onDone();
  };

  return (
    <div className="flex flex-col gap-4" data-testid="manage-tournaments-form">
      <DialogHeader>
        <DialogTitle>Tournaments This Session</DialogTitle>
        <DialogDescription>
          {tournamentSession
            ? 'Report a cash-out or add another tournament. The timer keeps running.'
            : 'Tournaments played alongside your cash game. Their result is subtracted from the cash-game P&L when you end the session. The timer keeps running.'}
        </DialogDescription>
      </DialogHeader>
      <h3 className="text-sm font-semibold">
        {drafts.length} {drafts.length === 1 ? 'Tournament' : 'Tournaments'}
      </h3>
      {drafts.map((d, i) => (
        <TournamentDraftRow
          key={d.id}
          draft={d}
          index={i}
          sites={active}
          showCashOut
          autoFocusCashOut={d.id === focusId}
          onChange={(next) => setDrafts((list) => list.map((x) => (x.id === next.id ? next : x)))}
          onRemove={
            tournamentSession && drafts.length === 1
              ? undefined
              : () => setDrafts((list) => list.filter((x) => x.id !== d.id))
          }
          onRebuy={() =>
            setDrafts((list) => {
              const next = rebuy(list, i);
              setFocusId(next[next.length - 1].id);
              return next;
            })
          }
        />
      ))}
      <Button
        variant="outline"
        size="sm"
        className="self-start"
        onClick={() =>
          setDrafts((list) => {
            const last = list[list.length - 1];
            const next = [...list, newTournamentDraft(last?.siteId ?? session.siteId)];
            setFocusId(next[next.length - 1].id);
            return next;
          })
        }
      >
        <Plus className="h-4 w-4" /> {drafts.length === 0 ? 'Add a tournament' : 'Add another tournament'}
      </Button>
      {drafts.length > 0 && <TournamentDraftSummary drafts={drafts} />}
      <div className="flex justify-end">
        <Button disabled={!canSave} onClick={save}>
          Save &amp; Keep Playing
        </Button>
      </div>
    </div>
  );
}

/** Cards above the figures: the live session and the alarms. */
export function LiveCards({ onOpen }: { onOpen: (d: LiveDialog) => void }) {
  const liveSession = useUiStore((s) => s.liveSession);
  return (
    <>
      {liveSession && (
        <LiveSessionCard
          session={liveSession}
          onEnd={() => onOpen('end')}
          onTournaments={() => onOpen('tournaments')}
        />
      )}
      <AlarmListCard onAdd={() => onOpen('alarm')} />
    </>
  );
}

export function LiveButtons({ onOpen }: { onOpen: (d: LiveDialog) => void }) {
  const live = useUiStore((s) => !!s.liveSession);
  return (
    <>
      <Button size="lg" className="flex-1 sm:flex-none" disabled={live} onClick={() => onOpen('start')}>
        <Play className="h-4 w-4" /> Start Timed Session
      </Button>
      <Button
        size="lg"
        variant="outline"
        className={cn('order-last flex-1 sm:flex-none')}
        onClick={() => onOpen('alarm')}
      >
        <AlarmClock className="h-4 w-4" /> Set Alarm
      </Button>
    </>
  );
}

export function LiveDialogs({
  dialog,
  onClose,
  sites,
  defaultSiteId,
  onEnded,
}: {
  dialog: LiveDialog;
  onClose: () => void;
  sites: readonly SiteRow[];
  defaultSiteId?: string;
  onEnded: () => void;
}) {
  const liveSession = useUiStore((s) => s.liveSession);
  const open = (d: LiveDialog) => dialog === d;
  return (
    <>
      <Dialog open={open('start')} onOpenChange={(o) => !o && onClose()}>
        <DialogContent onClose={onClose} className="md:max-w-xl">
          {open('start') && <StartSessionForm sites={sites} defaultSiteId={defaultSiteId} onStarted={onClose} />}
        </DialogContent>
      </Dialog>
      {liveSession && (
        <Dialog open={open('tournaments')} onOpenChange={(o) => !o && onClose()}>
          <DialogContent onClose={onClose} className="md:max-w-2xl">
            {open('tournaments') && <ManageTournamentsForm session={liveSession} sites={sites} onDone={onClose} />}
          </DialogContent>
        </Dialog>
      )}
      {liveSession && (
        <Dialog open={open('end')} onOpenChange={(o) => !o && onClose()}>
          <DialogContent onClose={onClose} className="md:max-w-2xl">
            {open('end') && (
              <EndSessionForm
                session={liveSession}
                sites={sites}
                onSuccess={() => {
                  onClose();
                  onEnded();
                }}
              />
            )}
          </DialogContent>
        </Dialog>
      )}
      <Dialog open={open('alarm')} onOpenChange={(o) => !o && onClose()}>
        <DialogContent onClose={onClose}>{open('alarm') && <SetAlarmForm onDone={onClose} />}</DialogContent>
      </Dialog>
    </>
  );
}
