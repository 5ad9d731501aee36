// Events the host hands to the page: listeners by name, each called with the
// event's parsed detail.
import type { HostEventListener } from "./api";

// Taken when the script starts, before any page script could replace it.
const parse = JSON.parse;

export interface HostEvents {
  listen(name: string, listener: HostEventListener): () => void;
  deliver(name: string, detail: string): void;
}

interface Subscription {
  listener: HostEventListener;
  active: boolean;
}

/**
 * A fresh set of listeners. A listener that throws is reported through
 * `report` and the others still get the event, as with DOM events; a listener
 * removed while an event is delivered does not get it, one added meanwhile
 * gets only the next.
 */
export function createHostEvents(report: (error: unknown) => void): HostEvents {
  const byName = new Map<string, Subscription[]>();

  function listen(name: string, listener: HostEventListener): () => void {
    if (typeof listener !== "function") {
      throw new TypeError("The listener of host event " + String(name) + " is not a function");
    }
    const key = String(name);
    const subscription: Subscription = { listener, active: true };
    const list = byName.get(key);
    if (list) list.push(subscription);
    else byName.set(key, [subscription]);
    return () => {
      if (!subscription.active) return;
      subscription.active = false;
      const current = byName.get(key) ?? [];
      const rest = current.filter((entry) => entry !== subscription);
      if (rest.length > 0) byName.set(key, rest);
      else byName.delete(key);
    };
  }

  function deliver(name: string, detail: string): void {
    const list = byName.get(String(name));
    if (!list) return;
    let value: unknown;
    try {
      value = parse(detail);
    } catch (error) {
      report(error);
      return;
    }
    for (const subscription of list.slice()) {
      if (!subscription.active) continue;
      try {
        subscription.listener(value);
      } catch (error) {
        report(error);
      }
    }
  }

  return { listen, deliver };
}
