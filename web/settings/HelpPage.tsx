// A read-only guide to the program, one card per topic.
import type { ComponentType, ReactNode } from 'react';
import {
  ArrowRightLeft,
  Bell,
  Camera,
  ChartColumn,
  CirclePlay,
  CirclePlus,
  CreditCard,
  LayoutDashboard,
  Lightbulb,
  Monitor,
  NotebookPen,
  Settings,
  Smartphone,
  Spade,
  Wifi,
} from 'lucide-react';
import { Card, CardContent, CardHeader, CardTitle } from '@/ui/card';
import { PageHeader } from '@/ui/PageHeader';

export function HelpSection({
  icon: Icon,
  title,
  children,
}: {
  icon: ComponentType<{ className?: string }>;
  title: string;
  children: ReactNode;
}) {
  return (
    <Card data-testid="help-section">
      <CardHeader>
        <CardTitle className="flex items-center gap-2 text-lg">
          <Icon className="h-5 w-5 text-primary" />
          <span>{title}</span>
        </CardTitle>
      </CardHeader>
      <CardContent className="space-y-3 text-sm leading-relaxed [&_ol]:list-decimal [&_ol]:space-y-1 [&_ol]:pl-5 [&_ul]:list-disc [&_ul]:space-y-1 [&_ul]:pl-5">
        {children}
      </CardContent>
    </Card>
  );
}

const Sub = ({ children }: { children: ReactNode }) => <h3 className="font-semibold">{children}</h3>;

export function HelpPage() {
  return (
    <>
      <PageHeader title="Help" />
      <div className="mx-auto w-full max-w-4xl space-y-6 p-6">
        <div>
          <h1 className="text-2xl font-bold">Quillarbent Help</h1>
          <p className="text-muted-foreground">Everything you need to know to track your poker bankroll.</p>
        </div>

        <HelpSection icon={Monitor} title="Getting Started">
          <Sub>1. Add Your Poker Sites</Sub>
          <p>
            Open <b>Sites</b> and press <b>Add Site</b>. Give it a name and a colour, and enter the{' '}
            <b>Starting Balance</b>: the site's current balance. A site can sit under a parent (for example "PokerStars
            &gt; MTTs"). Each site has a <b>Bankroll Allocation %</b> and optional <b>Custom Fields</b> for data you
            want to record with its sessions.
          </p>
          <p>
            Sites marked <b>Non-play activity</b> (for example "Study") record time only: their sessions count neither
            toward hours played, hourly rate nor bankroll totals, show as study hours, are inherited by child sites, and
            can still be included by custom reports.
          </p>
          <Sub>2. Sign In Options</Sub>
          <p>
            Sign in with your e-mail and password, or with <b>Sign in with Google</b> on the login screen.
          </p>
          <Sub>3. Set Up Categories (Optional)</Sub>
          <p>
            On <b>Categories</b>, group your play (for example "Cash Games", "Tournaments", "Live Play") and manage your{' '}
            <b>Stakes</b>. A default set of common stakes is added the first time you sign in.
          </p>
        </HelpSection>

        <HelpSection icon={CirclePlay} title="Logging a Live Session">
          <ol>
            <li>
              Open <b>Sessions</b> and press <b>Start Timed Session</b>.
            </li>
            <li>Pick the site; the starting balance is filled from its last session. Press Start.</li>
            <li>
              When you stop, press <b>End Session</b> on the live card: enter the ending balance (the profit is
              computed), and optionally the stakes, game type, hands and notes. <b>Add Extra Session</b> records further
              sites played at the same time.
            </li>
            <li>Save creates the session and a linked time entry.</li>
          </ol>
          <p>
            The pop-out timer is a small always-on-top window; its <b>End Session</b> brings the main window forward
            with the end form open. The form remembers your last site and stake.
          </p>
        </HelpSection>

        <HelpSection icon={Bell} title="Late Reg Alarms">
          <p>
            On <b>Sessions</b>, press <b>Set Alarm</b>: <b>Ring in…</b> with 5 / 10 / 15 / 30 / 60 minute presets, or{' '}
            <b>Ring at…</b> a clock time, with an optional label. A "Ring at…" time already past today means tomorrow.
          </p>
          <p>
            Pending alarms show in a card on the Sessions page with a live countdown that turns amber in the final two
            minutes. A firing alarm chimes for a minute, brings the window to the front on desktop and offers{' '}
            <b>Dismiss</b> or <b>Snooze 5 min</b>. Alarms fire on any page and survive a restart; the speaker icon mutes
            the chime.
          </p>
        </HelpSection>

        <HelpSection icon={CirclePlus} title="Logging a Past Session">
          <p>
            On <b>Sessions</b>, press <b>Log Session</b>, choose the site and date, enter the starting and ending
            balance and any other details, and Save.
          </p>
          <p>
            Row checkboxes select several rows for bulk edit or bulk delete. Editing a row shows every field that was
            set when it was created.
          </p>
        </HelpSection>

        <HelpSection icon={Spade} title="Stakes & Hand Counts">
          <ul>
            <li>
              Stakes are managed on the <b>Categories</b> page (for example $1/$2, $2/$5, $25 MTT) and picked from the
              Stakes list, always sorted low to high.
            </li>
            <li>The starting hand count fills from the site's previous ending count.</li>
            <li>An ending count lower than the start warns you but still saves.</li>
            <li>
              Hand counts feed the bb/100 figure of the <b>P&amp;L Breakdown</b> report.
            </li>
          </ul>
        </HelpSection>

        <HelpSection icon={CreditCard} title="Assets & Transactions">
          <p>The Assets page has three tabs:</p>
          <ul>
            <li>
              <b>Transactions</b>: deposits, withdrawals, expenses, subscriptions and other income, each tied to a site,
              with a recurring flag.
            </li>
            <li>
              <b>Rakeback &amp; Bonuses</b>: kept apart from session P&amp;L, shown in monthly summaries, and credited
              to the linked site's balance.
            </li>
            <li>
              <b>Offsite Funds</b>: bank and crypto balances with an optional category, part of your total bankroll.
            </li>
          </ul>
          <p>
            Summary cards give running totals for the current filter, and the filter bar narrows by date range, site,
            type or category.
          </p>
        </HelpSection>

        <HelpSection icon={ArrowRightLeft} title="Transfers">
          <p>
            Record money moved between sites, or between sites and offsite funds: choose the source, the destination and
            the amount. Both ends' balances adjust.
          </p>
        </HelpSection>

        <HelpSection icon={NotebookPen} title="Player Notes">
          <Sub>Writing notes mid-session</Sub>
          <p>
            Press <b>New note</b> beside the search box, <b>Alt+N</b> on any page, the round button of the mobile bottom
            bar, or the notes button of the live-session bar. Type the name, press Enter, write the note and press{' '}
            <b>Ctrl+Enter</b>. A name not yet in your notes becomes a new player when you save.
          </p>
          <ul>
            <li>
              Player types (Fish, Reg, Nit, LAG, ...), colour labels (red, orange, yellow, green, blue, purple, pink,
              gray) and tags.
            </li>
            <li>
              Spots: pot types Limped, SRP, 3BP, 4BP, 5BP+ and a line of one action per street (X check, B bet, C call,
              R raise, XC check-call, XR check-raise, F fold). B, X, B gives "B-X-B", shown as a badge such as "3BP
              B-X-B" and found by typing "3bp" or "3bp bxb".
            </li>
            <li>
              "At the table" (site and stakes) follows the live session. Notes may be click-only, and unsaved drafts
              come back as "Draft restored".
            </li>
          </ul>
          <Sub>Companion window (desktop)</Sub>
          <p>
            An always-on-top notes window that stays visible while the main window is minimised, with a pin button. Open
            it from the tray menu item <b>Player Notes Companion</b>, the Notes buttons or <b>Notes companion</b>. Its
            "This session" list shows who you noted today, <b>Full page</b> opens the player in the main window, and
            notes appear in both windows at once.
          </p>
          <Sub>Finding players</Sub>
          <p>
            The search box covers names, aliases, tags, types, reads and note text; "↑ / ↓" and Enter open one, and "/"
            jumps to the box. Sort and filter the list; the player page shows the read, <b>Add a note</b>, pinned notes,
            the timeline and undo of type and colour changes. <b>All notes</b> offers CSV/XLSX export and bulk delete;
            players can have aliases.
          </p>
          <Sub>Hand histories</Sub>
          <p>
            Attach hands per player or with <b>Import hands</b>. Supported formats, detected automatically:
            PokerStars-format text (PokerStars, ClubGG, GGPoker, WPN/ACR, CoinPoker, PokerTracker 4 and Tessavane
            exports) and DriveHUD XML (hand-history and session files). In the replayer "← / →" step, "Space" plays,
            "Home / End" jump, FLOP / TURN / RIVER skip ahead and "PgUp / PgDn" go to the previous or next hand; switch
            between the Reads, Details and Text views and show amounts in $ / chips or big blinds. Add screenshots by
            upload, drag or paste ("Ctrl+V"), and link hands to notes.
          </p>
        </HelpSection>

        <HelpSection icon={LayoutDashboard} title="Dashboard & Bankroll">
          <p>
            The <b>Dashboard</b> shows your total bankroll, period P&amp;L, session statistics, hourly rate, per-site
            balances and a profit chart.
          </p>
          <ul>
            <li>
              <b>Absolute</b> balance mode: the latest session's ending balance plus later transactions.{' '}
              <b>Cumulative</b>: the first session's starting balance plus all profits and transactions.
            </li>
            <li>
              <b>Bankroll Allocation %</b> on sites and offsite funds: $1,000 at 50% counts as $500.
            </li>
            <li>
              The <b>Adjusted</b> toggle (Dashboard, Sessions, Reports) recomputes session P&amp;L through allocation,
              while bankroll totals always apply it; each page remembers its own setting.
            </li>
            <li>Visibility toggles hide stat cards you don't need.</li>
          </ul>
        </HelpSection>

        <HelpSection icon={Camera} title="Daily Snapshots (Balance Log)">
          <p>
            The <b>Balance Log</b> keeps daily snapshots of your site balances, bank and crypto balances, total bankroll
            and hours played. Snapshots feed the Bankroll History report.
          </p>
          <ul>
            <li>
              <b>Auto-Snapshot:</b> daily, weekly or monthly at a set time, chosen on the Balance Log page.
            </li>
            <li>
              <b>Manual:</b> press <b>Capture Now</b>.
            </li>
          </ul>
        </HelpSection>

        <HelpSection icon={ChartColumn} title="Reports">
          <ul>
            <li>
              <b>Monthly Summary</b>: any of the last 12 months.
            </li>
            <li>
              <b>P&amp;L Breakdown</b>: by site, stakes and month, with a bb/100 card when a stake is selected.
            </li>
            <li>
              <b>Session Analytics</b>: streaks, best and worst sessions, profit by weekday.
            </li>
            <li>
              <b>Bankroll History</b>: 7-day moving average and drawdown; it needs snapshots.
            </li>
            <li>
              <b>Custom Report</b>: choose axes, chart type and filters, and save it to your library.
            </li>
          </ul>
          <p>The Adjusted toggle sits in the Reports header.</p>
        </HelpSection>

        <HelpSection icon={Settings} title="Settings">
          <ul>
            <li>
              <b>Theme:</b> 9 presets (Light, Dark, Midnight, Felt, Rose, Ocean, Amber, Dark Rose, Dark Amber) or a
              Custom theme from any 4 hex colours.
            </li>
            <li>
              <b>Currency:</b> USD, EUR, GBP, or CAD.
            </li>
            <li>
              <b>Password:</b> change your account password.
            </li>
            <li>
              <b>Import from Excel:</b> upload a .xlsx file, map columns and import your session history.
            </li>
          </ul>
        </HelpSection>

        <HelpSection icon={Smartphone} title="Mobile (Android)">
          <p>
            The program also runs on Android, and the same data syncs across desktop and mobile through your account. On
            phones a bottom tab bar with a slide-out drawer replaces the sidebar, a timer mini-bar sits above the tabs
            while a session runs, tables show fewer columns, the back button closes drawers and dialogs before leaving
            the page, and filter bars collapse.
          </p>
        </HelpSection>

        <HelpSection icon={Wifi} title="Offline & Sync">
          <p>
            The program works offline and queues your changes until you are connected again. The sync indicator shows:
          </p>
          <ul>
            <li>
              <b>Synced</b> (green dot)
            </li>
            <li>
              <b>Syncing...</b> (blue dot)
            </li>
            <li>
              <b>Offline / X pending</b> (yellow dot)
            </li>
            <li>
              <b>Sync error</b> (red dot): click the indicator to retry.
            </li>
          </ul>
        </HelpSection>

        <HelpSection icon={Lightbulb} title="Tips for Poker Players">
          <ol>
            <li>Start every session with the live timer, so hours and results are exact.</li>
            <li>Log rakeback and bonuses separately from session results.</li>
            <li>Use categories to compare cash games, tournaments and live play.</li>
            <li>Set up auto-snapshots; daily is recommended.</li>
            <li>Check the Monthly Summary at the end of each month.</li>
            <li>Use custom fields for live poker details such as the casino or the table.</li>
            <li>Track all expenses, including subscriptions and travel.</li>
            <li>Try "By Hours" on the Dashboard chart to see results against time played.</li>
            <li>Pop the timer out so it stays visible while you play.</li>
            <li>Track hand counts session by session: bb/100 needs both hand counts and a stake.</li>
            <li>Hide the stat cards you don't need.</li>
          </ol>
        </HelpSection>
      </div>
    </>
  );
}
