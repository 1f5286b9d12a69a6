// What the hand-history worker says back, and the work it does: read a text or file, parse it,
// and send the hands in small batches, so that taking each batch in on the page's thread stays
// shorter than a frame. XML needs the document parser, which workers lack: such a text is
// handed back to be read on the page.

import type { ParsedHand } from './types';
import { parseHands } from './parseHands';
import { isHandHistoryXml, isSessionXml } from './xmlParser';

/** Hands per message. */
export const HANDS_PER_MESSAGE = 100;

export type ParseReply =
  | { kind: 'hands'; hands: ParsedHand[] }
  | { kind: 'done'; count: number }
  | { kind: 'xml' }
  | { kind: 'error'; error: string };

export async function answerParse(
  source: string | Blob,
  post: (reply: ParseReply) => void,
  perMessage = HANDS_PER_MESSAGE,
): Promise<void> {
  let text: string;
  try {
    text = typeof source === 'string' ? source : await source.text();
  } catch (err) {
    post({ kind: 'error', error: err instanceof Error && err.message ? err.message : String(err) });
    return;
  }
  if (isHandHistoryXml(text) || isSessionXml(text)) {
    post({ kind: 'xml' });
    return;
  }
  const hands = parseHands(text);
  for (let i = 0; i < hands.length; i += perMessage) post({ kind: 'hands', hands: hands.slice(i, i + perMessage) });
  post({ kind: 'done', count: hands.length });
}
