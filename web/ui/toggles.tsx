import { useState } from 'react';
import { Info } from 'lucide-react';
import { cn } from './cn';

interface LabelledSwitchProps {
  checked: boolean;
  onChange: (value: boolean) => void;
}

function LabelledSwitch({ checked, onChange, label, info }: LabelledSwitchProps & { label: string; info: string }) {
  const [showInfo, setShowInfo] = useState(false);
  return (
    <div className="relative inline-flex items-center gap-1.5">
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-label={label}
        onClick={() => onChange(!checked)}
        className={cn(
          'relative inline-flex h-4 w-7 shrink-0 cursor-pointer items-center rounded-full transition-colors',
          checked ? 'bg-primary' : 'bg-muted',
        )}
      >
        <span
          className={cn(
            'inline-block h-3 w-3 rounded-full bg-background shadow transition-transform',
            checked ? 'translate-x-3.5' : 'translate-x-0.5',
          )}
        />
      </button>
      <span className="cursor-pointer select-none text-xs text-muted-foreground" onClick={() => onChange(!checked)}>
        {label}
      </span>
      <button
        type="button"
        aria-label={`About ${label}`}
        className="cursor-pointer text-muted-foreground hover:text-foreground"
        onMouseEnter={() => setShowInfo(true)}
        onMouseLeave={() => setShowInfo(false)}
        onClick={() => setShowInfo((v) => !v)}
      >
        <Info className="h-3.5 w-3.5" />
      </button>
      {showInfo && (
        <div className="absolute left-0 top-full z-50 mt-1.5 w-56 rounded-md border bg-popover p-3 text-xs text-popover-foreground shadow-lg">
          {info}
        </div>
      )}
    </div>
  );
}

export function AdjustedToggle(props: LabelledSwitchProps) {
  return (
    <LabelledSwitch
      {...props}
      label="Adjusted"
      info="When enabled, session profits are scaled by each site's allocation %. Sites at 0% show $0 profit but still count toward session and hour totals."
    />
  );
}

export function RakebackToggle(props: LabelledSwitchProps) {
  return (
    <LabelledSwitch
      {...props}
      label="Rakeback"
      info="When enabled, rakeback and bonuses logged in Assets are added to your P&L, hourly rate, and profit chart for the selected period."
    />
  );
}
