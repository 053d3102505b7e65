// The question about a vless:// link handed to the program from outside, in the manual mode's
// style: use this server as the custom link, or not.
import { useEffect } from 'react';
import { useStore } from 'zustand';
import { actions } from '../hooks';
import { LINK_NOT_USABLE_TEXT, dismissOffer, linkOffers, listenForLinks } from '../../model/linkOffer';
import styles from '../settings/SettingsScreen.module.css';
import dialog from './LinkOfferDialog.module.css';

export function LinkOfferDialog() {
  const offer = useStore(linkOffers, (s) => s.offer);
  useEffect(() => listenForLinks(), []);
  if (!offer) return null;

  const accept = () => {
    if (!offer.usable) return;
    actions().setCustomVlessLink(offer.link);
    dismissOffer();
  };

  return (
    <div className={dialog.backdrop}>
      <div className={dialog.panel} role="dialog" aria-modal="true" aria-labelledby="link-offer-title">
        <p className={styles.sectionTitle} id="link-offer-title">
          Ручной режим
        </p>
        <div className={`${styles.card} ${styles.cardPadded}`}>
          {offer.usable ? (
            <>
              <p className={styles.hint}>Использовать этот сервер вместо автовыбора?</p>
              <div className={styles.row}>
                <span className={styles.label}>Сервер</span>
                <span className={dialog.value} data-testid="link-offer-name">
                  {offer.name}
                </span>
              </div>
              <div className={styles.row}>
                <span className={styles.label}>Адрес</span>
                <span className={dialog.value} data-testid="link-offer-address">
                  {offer.address}
                </span>
              </div>
            </>
          ) : (
            <p className={dialog.error} role="alert">
              {LINK_NOT_USABLE_TEXT}
            </p>
          )}
          <div className={styles.manualButtons}>
            {offer.usable && (
              <button type="button" className="btn btn-primary" onClick={accept}>
                Использовать
              </button>
            )}
            <button type="button" className="btn btn-ghost" onClick={dismissOffer}>
              {offer.usable ? 'Отмена' : 'Закрыть'}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
