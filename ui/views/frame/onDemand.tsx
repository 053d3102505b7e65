// A screen shipped as a script of its own, fetched when it is first asked for, not at start. The
// view that navigates to it calls `load()` as the navigation starts, so the script (served from
// inside the program) is in while the leaving view still plays its exit; until it is in, the
// entering view stays empty.
import { useEffect, useState, type ComponentType } from 'react';

/** The first call runs `start`; every later call gets that same promise. */
export function once<T>(start: () => Promise<T>): () => Promise<T> {
  let started: Promise<T> | undefined;
  return () => (started ??= start());
}

export type OnDemand<P extends object> = ComponentType<P> & { load: () => Promise<unknown> };

export function onDemand<P extends object>(fetch: () => Promise<ComponentType<P>>): OnDemand<P> {
  let ready: ComponentType<P> | null = null;
  const load = once(() =>
    fetch().then((component) => {
      ready = component;
      return component;
    }),
  );
  function OnDemandScreen(props: P) {
    const [Screen, setScreen] = useState<ComponentType<P> | null>(() => ready);
    useEffect(() => {
      if (Screen) return;
      let mounted = true;
      void load().then((component) => {
        if (mounted) setScreen(() => component);
      });
      return () => {
        mounted = false;
      };
    }, [Screen]);
    return Screen ? <Screen {...props} /> : null;
  }
  return Object.assign(OnDemandScreen, { load });
}
