// Dedicated worker that reads a hand-history text or file. Only plain records leave it
// (structured clone).
import { answerParse, type ParseReply } from './parseMessages';

self.onmessage = (e: MessageEvent<string | Blob>) => {
  void answerParse(e.data, (reply: ParseReply) => (self as unknown as Worker).postMessage(reply));
};
