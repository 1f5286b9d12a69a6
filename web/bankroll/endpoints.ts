// Money endpoint keys: "site:<id>" or "fund:<id>", the values of the From and
// To choice lists of the transaction and transfer forms.

export type EndpointType = 'site' | 'fund';

export interface Endpoint {
  type: EndpointType;
  id: string;
}

/** The columns that name a row's two ends. */
export interface EndpointColumns {
  source_site_id?: string | null;
  source_fund_id?: string | null;
  destination_site_id?: string | null;
  destination_fund_id?: string | null;
}

export function endpointKey(type: EndpointType, id: string): string {
  return `${type}:${id}`;
}

/** The type and id of a key; nothing for an empty key, another prefix, or no id. */
export function parseEndpointKey(key: string | null | undefined): Endpoint | null {
  if (!key) return null;
  const colon = key.indexOf(':');
  if (colon < 0) return null;
  const type = key.slice(0, colon);
  const id = key.slice(colon + 1);
  if ((type !== 'site' && type !== 'fund') || id === '') return null;
  return { type, id };
}

function sideKey(siteId: string | null | undefined, fundId: string | null | undefined): string {
  if (siteId) return endpointKey('site', siteId);
  if (fundId) return endpointKey('fund', fundId);
  return '';
}

/** The key of a row's source (site before fund), or the empty text. */
export function sourceEndpointKey(row: EndpointColumns | null | undefined): string {
  return row ? sideKey(row.source_site_id, row.source_fund_id) : '';
}

/** The key of a row's destination (site before fund), or the empty text. */
export function destinationEndpointKey(row: EndpointColumns | null | undefined): string {
  return row ? sideKey(row.destination_site_id, row.destination_fund_id) : '';
}
